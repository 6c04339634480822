#!/usr/bin/env bash
# The manual page is clean for mandoc, and every option and exit code the
# program knows is in it (and every exit code in the README too).
# Usage: manual_page_test.sh PAGELET SOURCE_DIR
set -euo pipefail
bin=$1 src=$2
source "$src/tests/packaging/lib.sh"
page=$src/docs/pagelet.1

# The exit codes, once; each is checked against the code, the page and the README.
codes=(0 1 2 4 6 7 9 10 11 12 255)

lint=$(mandoc -Tlint -W warning "$page" 2>&1) || true
[ -z "$lint" ] || fail "mandoc -Tlint: $lint"

rendered=$(MANWIDTH=80 mandoc -Tascii -O width=80 "$page" | sed "s/.\x08//g")
# section NAME: the rendered section's text; tags: its tag lines' first field.
section() { awk -v name="$1" '/^[A-Z]/ { on = ($0 == name) } on' <<<"$rendered"; }
# A tag stands at column 8; its text at column 15, on the tag's line when the tag is short.
tags() {
  section "$1" | awk '/^       [^ ]/ {
    tag = substr($0, 8)
    if (substr($0, 14, 1) == " " && substr($0, 15, 1) != " ") tag = substr($0, 8, 6)
    sub(/ +$/, "", tag); sub(/  .*/, "", tag); print tag }'
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# The options: those the help screen lists, and those it leaves out.
mapfile -t listed < <("$bin" '/?' | sed -n 's|^    /\([a-z]\)  .*|/\1|p' | tr 'a-z' 'A-Z')
[ "${#listed[@]}" -gt 0 ] || fail "no option found on the help screen"
unlisted=('/?' '/\' --help --version --dry-run)
for option in "${unlisted[@]}"; do
  # Known means not reported as invalid (a bare /\ goes on to look for the files).
  output=$("$bin" "$option" </dev/null 2>&1) || true
  grep -q "^Pagelet+ " <<<"$output" && ! grep -q "Invalid parameter" <<<"$output" ||
    fail "the program does not know $option: $output"
done
# Outputs are taken whole before grep looks: grep -q would stop reading, and the
# program's next write would then fail.
status=0
output=$("$bin" /X) || status=$?
grep -q "Invalid parameter: /X" <<<"$output" || fail "an unknown option is not reported"
[ "$status" -eq 9 ] || fail "an unknown option exits with $status, not 9"
[ "$("$bin" --help)" = "$("$bin" '/?')" ] || fail "--help differs from /?"
[ "$("$bin" --version)" = "$("$bin" /V)" ] || fail "--version differs from /V"

option_tags=$(tags OPTIONS | sed 's/, /\n/g')
for option in "${listed[@]}" "${unlisted[@]}"; do
  pattern=$option
  [ "$option" = /F ] && pattern='/Fdirs'
  grep -qxF -- "$pattern" <<<"$option_tags" || fail "option $option is not in the page's OPTIONS"
done
grep -q "/ or - followed by" <<<"$(section OPTIONS)" || fail "the page does not say that - works as /"
for variable in TASK FD PATH PAGELET_DRIVE_letter NO_COLOR; do
  grep -qxF "$variable" <<<"$(tags ENVIRONMENT)" || fail "$variable is not in the page's ENVIRONMENT"
done

# The exit codes the code raises: the named constants and the literal codes of endRun.
mapfile -t raised < <(grep -rhoE 'constexpr int exit[A-Za-z]+ = [0-9]+|endRun\([0-9]+\)' \
  "$src/src" | grep -oE '[0-9]+' | sort -nu)
[ "${#raised[@]}" -gt 0 ] || fail "no exit code found in the sources"
expected=$(printf '%s\n' "${codes[@]}" | sort -n)
[ "$(printf '%s\n' "${raised[@]}")" = "$expected" ] ||
  fail "the code raises $(echo "${raised[@]}"), the list holds ${codes[*]}"
documented=$(tags "EXIT STATUS")
[ "$(grep -E '^[0-9]+$' <<<"$documented" | sort -n)" = "$expected" ] ||
  fail "the page's EXIT STATUS lists $(tr "\n" " " <<<"$documented")"
grep -qx "any other" <<<"$documented" || fail "the page does not explain the I/O stop's codes"
readme_codes=$(awk '/^## /{ on = ($0 == "## Exit codes") } on' "$src/README.md" |
  sed -n 's/^| \([^|]*[^ |]\) *|.*/\1/p')
[ "$(grep -E '^[0-9]+$' <<<"$readme_codes" | sort -n)" = "$expected" ] ||
  fail "the README's exit codes are $(tr "\n" " " <<<"$readme_codes")"
grep -qx "any other" <<<"$readme_codes" || fail "the README does not explain the I/O stop's codes"

finish
