#!/usr/bin/env bash
# The bare program of a typical run makes the calls pagelet makes, in pagelet's order: both
# run on a tree of their own after a first run there (the ledger and the MSGID serial made),
# each announcing a new fax line, under strace; their call lists (bench/call_list.awk) must be
# the same. When pagelet's calls change, the table `steps` in bench/bare_run.c follows.
#
#   bench/call_list_test.sh PAGELET BARE_RUN FIXTURE_TOOL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../tests/packaging/lib.sh
source "$here/../tests/packaging/lib.sh"
pagelet=$(realpath "$1") bare=$(realpath "$2") tool=$(realpath "$3")

command -v strace >/dev/null || skip "strace is not installed"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
strace -f -o "$scratch/probe" true 2>/dev/null || skip "strace cannot trace here (no ptrace)"

export TZ=UTC LC_ALL=C
unset TASK NO_COLOR
# A tree as fd_tree makes it, run once so that the ledger and the serial are there, as they
# are on a system in use; then a copy of it for the bare program.
fd_tree "$tool" "$scratch/A"
# Grown as in use: more history records than a run reads of its tail, and a log longer than
# the block a run reads of its end, so that a program reading either whole differs.
{
  for hour in $(seq 0 119); do
    printf '%s\r\n' "$("$tool" faxline month=9 day=$((hour / 24 + 1)) hour=$((hour % 24)) \
      minute=5 'id=555 0000')"
  done
  cat "$scratch/A/BGFAX/FAXIN.LOG"
} >"$scratch/log" && mv "$scratch/log" "$scratch/A/BGFAX/FAXIN.LOG"
head -c $((120 * 102)) /dev/zero >"$scratch/A/FD/INBOUND.HIS"
(cd "$scratch/A/BGFAX" && PAGELET_DRIVE_C=$scratch/A FD='C:\FD' "$pagelet" /I /L /M /C \
  >/dev/null) || fail "the first run on the tree failed"
rm -f "$scratch"/A/FD/NETMAIL/*.MSG
cp -a "$scratch/A" "$scratch/B"

# The next fax, a minute later, in both logs.
for tree in A B; do
  printf '%s\r\n' "$("$tool" faxline month=10 day=15 hour=9 minute=24 'id=555 1235')" \
    >>"$scratch/$tree/BGFAX/FAXIN.LOG"
done
(cd "$scratch/A/BGFAX" && PAGELET_DRIVE_C=$scratch/A FD='C:\FD' \
  strace -o "$scratch/pagelet.strace" "$pagelet" /I /L /M /C >/dev/null) ||
  fail "pagelet's typical run failed"
(cd "$scratch/B/BGFAX" && strace -o "$scratch/bare.strace" "$bare" "$scratch/B/FD" \
  >/dev/null) || fail "the bare program failed: its table no longer matches the tree"

awk -v tree="$scratch/A" -f "$here/call_list.awk" "$scratch/pagelet.strace" >"$scratch/pagelet.calls"
awk -v tree="$scratch/B" -f "$here/call_list.awk" "$scratch/bare.strace" >"$scratch/bare.calls"
# A list that lost the program's calls would match another such list: both hold the files.
grep -q '^renameat2 TREE/FD/NETMAIL/PAGELET.TMP TREE/FD/NETMAIL/N.MSG$' "$scratch/pagelet.calls" ||
  fail "pagelet's call list lacks the filing of the message"
if ! diff -u "$scratch/pagelet.calls" "$scratch/bare.calls" >"$scratch/diff"; then
  fail "the bare program's calls differ from pagelet's (- pagelet, + bench/bare_run.c's steps):"
  cat "$scratch/diff" >&2
fi
echo "$(wc -l <"$scratch/pagelet.calls") calls compared"
finish
