#!/usr/bin/env bash
# What pagelet.exe asks of Windows when it starts: the oldest Windows its
# header names, and every function it imports, against what that Windows
# offers (the allow-list beside this script). A function not on the list
# would stop the exe from starting there with "entry point not found".
# Usage: import_table_test.sh EXE xp|7
set -euo pipefail
exe=$1 target=$2
here=$(dirname "$0")
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

case $target in
xp) version=5.1 list=$here/windows_xp_imports.txt ;;
7) version=6.1 list=$here/windows_7_imports.txt ;;
*) echo "usage: $0 EXE xp|7" >&2 && exit 2 ;;
esac

header=$(x86_64-w64-mingw32-objdump -p "$exe")
field() { awk -v name="$1" '$1 == name { print $2; exit }' <<<"$header"; }
[ "$(field MajorSubsystemVersion).$(field MinorSubsystemVersion)" = "$version" ] ||
  fail "$exe: subsystem version $(field MajorSubsystemVersion).$(field MinorSubsystemVersion), not $version"
[ "$(field MajorOSystemVersion).$(field MinorOSystemVersion)" = "$version" ] ||
  fail "$exe: OS version $(field MajorOSystemVersion).$(field MinorOSystemVersion), not $version"

# "DLL function" for every import, the DLL in upper case.
imports=$(awk -F'\t' '
  /DLL Name:/ { split($2, a, " "); dll = toupper(a[3]); next }
  /^$/ { dll = "" }
  dll != "" && NF >= 3 && $3 ~ /^ *[0-9]+ +[A-Za-z_]/ { split($3, b, " "); print dll, b[2] }
' <<<"$header" | sort -u)
[ -n "$imports" ] || fail "$exe: no import table read"
allowed=$(grep -v '^#' "$list" | awk 'NF { print toupper($1), $2 }' | sort -u)
while read -r import; do
  fail "$exe imports $import, which is not on $(basename "$list")"
done < <(comm -23 <(echo "$imports") <(echo "$allowed"))

[ "$failures" -eq 0 ] || exit 1
echo "$exe: $(wc -l <<<"$imports") imports, all on $(basename "$list"); starts on Windows $version"
