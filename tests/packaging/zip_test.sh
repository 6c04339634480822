#!/usr/bin/env bash
# The zip of a Windows build: cpack in that build directory packs the exe,
# the README's part for Windows and DOS, the change log and the licence as
# texts with CR LF line ends, and the manual page as HTML, in a folder named
# for the version and the word size.
# Usage: zip_test.sh WINDOWS_BUILD_DIR SOURCE_DIR (the version in PAGELET_VERSION)
set -euo pipefail
build=$1 src=$2
source "$(dirname "$0")/lib.sh"
version=${PAGELET_VERSION:?}

(cd "$build" && cpack -G ZIP >/dev/null)
mapfile -t zips < <(find "$build" -maxdepth 1 -name "pagelet-$version-win*.zip")
if [ "${#zips[@]}" -ne 1 ]; then
  fail "expected one pagelet-$version-win64.zip or -win32.zip in $build: ${zips[*]}"
else
  name=$(basename "${zips[0]}" .zip)
  case $name in "pagelet-$version-win64" | "pagelet-$version-win32") ;; *) fail "the zip is named $name" ;; esac
  entries=$(unzip -Z1 "${zips[0]}" | grep -v '/$' | sort)
  expected=$(printf "$name/%s\n" CHANGELOG.txt LICENSE.txt README.txt pagelet.exe pagelet.html | sort)
  [ "$entries" = "$expected" ] || fail "the zip holds: $entries"
  unpacked=$build/zip-check
  rm -rf "$unpacked"
  unzip -o -q "${zips[0]}" -d "$unpacked"
  [ "$(head -c 2 "$unpacked/$name/pagelet.exe")" = MZ ] || fail "pagelet.exe is no exe"
  # Every line of each text ended by CR LF; the change log and the licence
  # are their sources.
  for pair in README.md:README.txt CHANGELOG.md:CHANGELOG.txt LICENSE:LICENSE.txt; do
    text=$unpacked/$name/${pair#*:}
    [ -f "$text" ] || continue
    lines=$(grep -c '' "$text")
    crlf=$(grep -c $'\r$' "$text" || true)
    if [ "$lines" -eq 0 ] || [ "$crlf" != "$lines" ]; then
      fail "${pair#*:}: $crlf of $lines lines end with CR LF"
    fi
    [ "${pair%%:*}" = README.md ] ||
      cmp -s <(tr -d '\r' <"$text") "$src/${pair%%:*}" || fail "${pair#*:} is not ${pair%%:*}"
  done
  # README.txt: UTF-8 with a byte-order mark, for Notepad before Windows 10.
  readme=$unpacked/$name/README.txt
  [ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "README.txt has no UTF-8 byte-order mark"
  iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1 || fail "README.txt is not UTF-8"
  text=$(tail -c +4 "$readme" | tr -d '\r')
  # Made from README.md, not kept beside it: past its own note (the paragraph
  # after the title), its lines are README.md's, in README.md's order.
  made=$(awk 'NR == 3, /^$/ { next } { print }' <<<"$text")
  stray=$(awk 'FNR == NR { line[++lines] = $0; next }
    { while (at < lines && line[++at] != $0) {} if (line[at] != $0) { print; exit } }' \
    "$src/README.md" - <<<"$made")
  [ -z "$stray" ] || fail "README.txt has a line that README.md has not, or not in its place: $stray"
  # What a Windows or DOS sysop needs, and not the Linux host's parts.
  for heading in '## Wiring it in' '### 1. ' '### 3. Windows' '## Options and environment' '## Exit codes'; do
    grep -q "^$heading" <<<"$text" || fail "README.txt has no section $heading"
  done
  for heading in '### 2. ' '### 4. ' '#### ' '## Building' '## Layout' '## Benchmark'; do
    grep -q "^$heading" <<<"$text" && fail "README.txt holds the section $heading"
  done
  grep -qx '```sh' <<<"$text" && fail "README.txt holds shell commands"
  # The batch file's lines: the README's first bat block, the ladder.
  ladder() { awk '/^```/ { if (on) exit; on = ($0 == "```bat"); next } on'; }
  [ -n "$(ladder <"$src/README.md")" ] && [ "$(ladder <<<"$text")" = "$(ladder <"$src/README.md")" ] ||
    fail "README.txt's batch lines are not the README's: $(ladder <<<"$text")"
  # The manual as mandoc makes it of docs/pagelet.1 now, not a copy kept by hand.
  cmp -s "$unpacked/$name/pagelet.html" <(mandoc -T html "$src/docs/pagelet.1") ||
    fail "pagelet.html is not docs/pagelet.1 as mandoc makes it"
  grep -q '<title>PAGELET(1)</title>' "$unpacked/$name/pagelet.html" ||
    fail "pagelet.html has no manual page in it"
  rm -rf "$unpacked"
fi

finish
