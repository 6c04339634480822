#!/usr/bin/env bash
# The zip of a Windows build: cpack in that build directory packs the exe,
# the README, the change log and the licence as texts with CR LF line ends,
# and the manual page as HTML, in a folder named for the version and the
# word size.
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
  # Each text is its source, every line ended by CR LF.
  for pair in README.md:README.txt CHANGELOG.md:CHANGELOG.txt LICENSE:LICENSE.txt; do
    text=$unpacked/$name/${pair#*:}
    [ -f "$text" ] || continue
    lines=$(grep -c '' "$text")
    crlf=$(grep -c $'\r$' "$text" || true)
    if [ "$lines" -eq 0 ] || [ "$crlf" != "$lines" ]; then
      fail "${pair#*:}: $crlf of $lines lines end with CR LF"
    fi
    cmp -s <(tr -d '\r' <"$text") "$src/${pair%%:*}" || fail "${pair#*:} is not ${pair%%:*}"
  done
  # The manual as mandoc makes it of docs/pagelet.1 now, not a copy kept by hand.
  cmp -s "$unpacked/$name/pagelet.html" <(mandoc -T html "$src/docs/pagelet.1") ||
    fail "pagelet.html is not docs/pagelet.1 as mandoc makes it"
  grep -q '<title>PAGELET(1)</title>' "$unpacked/$name/pagelet.html" ||
    fail "pagelet.html has no manual page in it"
  rm -rf "$unpacked"
fi

finish
