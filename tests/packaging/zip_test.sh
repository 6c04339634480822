#!/usr/bin/env bash
# The zip of a Windows build: cpack in that build directory packs the exe,
# the README and the licence, in a folder named for the version and the word size.
# Usage: zip_test.sh WINDOWS_BUILD_DIR (the version in PAGELET_VERSION)
set -euo pipefail
build=$1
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
  expected=$(printf '%s\n' "$name/LICENSE.txt" "$name/README.md" "$name/pagelet.exe" | sort)
  [ "$entries" = "$expected" ] || fail "the zip holds: $entries"
  unzip -o -q "${zips[0]}" "$name/pagelet.exe" -d "$build/zip-check"
  [ "$(head -c 2 "$build/zip-check/$name/pagelet.exe")" = MZ ] || fail "pagelet.exe is no exe"
  rm -rf "$build/zip-check"
fi

finish
