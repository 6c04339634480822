# Shared by the packaging and host tests: failing, skipping, and a FrontDoor
# and BGFax tree on a host directory that stands for drive C:.
# shellcheck shell=bash

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  [ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
  echo "all checks passed"
}
# skip REASON: the test's real peer cannot run on this machine. ctest counts
# exit code 77 as skipped (SKIP_RETURN_CODE), and scripts/test lists the
# "SKIPPED: " line; a check that failed before still fails the test.
skipped=77
skip() {
  [ "$failures" -eq 0 ] || finish
  echo "SKIPPED: $*"
  exit "$skipped"
}
# skipped_part REASON: a part of a test that cannot run here, the rest runs;
# scripts/test lists the line all the same.
skipped_part() { echo "SKIPPED: $*"; }

# fd_tree FIXTURE_TOOL DIR [BGFAX_DIR]: drive C: at DIR with FrontDoor in
# C:\FD (netmail, inbound fax directory, log) and one received fax in
# BGFAX_DIR (default DIR/BGFAX)/FAXIN.LOG. An existing tree is replaced.
fd_tree() {
  local tool=$1 c=$2 bgfax=${3:-$2/BGFAX}
  rm -rf "$c"
  mkdir -p "$c/FD/NETMAIL" "$c/FD/FAX" "$bgfax"
  "$tool" setup "$c/FD/SETUP.FD" 'log=C:\FD\FD.LOG' 'inbound=C:\FD\FAX\' \
    'netmail=C:\FD\NETMAIL\' address=2:280/1 'sysop=Joe Sysop' domain=fidonet
  printf '%s\r\n' "$("$tool" faxline month=10 day=15 hour=9 minute=23 size=123456 \
    speed=9600 file=FAX0001.FAX 'id=555 1234' pages=3 status=PASSED)" >"$bgfax/FAXIN.LOG"
  : >"$c/FD/FAX/FAX0001.FAX"
}

# check_announced FIXTURE_TOOL DIR TASK [OPTIONS]: what /I /L /M /C (or
# OPTIONS: without /M, no message at all) leave in the tree of fd_tree; an
# empty TASK is a single-line system (INBOUND.HIS, LASTCALL.FD).
check_announced() {
  local tool=$1 c=$2 task=$3 options=${4:-/I /L /M /C} history message his=INBOUND.HIS last=LASTCALL.FD
  [ -z "$task" ] || his=INB$task.HIS last=LASTC$task.FD
  history=$("$tool" show-history "$c/FD/$his" 2>&1) || true
  grep -q "2 record(s)" <<<"$history" && grep -q "task ${task:-0} " <<<"$history" &&
    grep -q "remote '555 1234" <<<"$history" || fail "no fax in $his: $history"
  grep -q "FAX: Size 123,456 bytes" "$c/FD/FD.LOG" 2>/dev/null || fail "no entry in FD.LOG"
  grep -q "from '555 1234" <<<"$("$tool" show-lastcall "$c/FD/$last" 2>&1)" ||
    fail "$last does not hold the fax"
  # The netmail directory in either case (crashmail needs it in lower case).
  message=$(find "$c/FD" -mindepth 2 -maxdepth 2 -iname '*.msg')
  if [[ " ${options^^} " != *" /M "* ]]; then
    [ -z "$message" ] || fail "a message was made without /M: $message"
  elif [ -n "$message" ]; then
    grep -q 'Subject: C:\\FD\\FAX\\FAX0001.FAX' <<<"$("$tool" show-message "$message")" ||
      fail "the cover message does not attach the fax"
  else
    fail "no cover message in $c/FD/NETMAIL"
  fi
}

# readme_block README SECTION LANGUAGE [PATTERN]: the lines of the README's
# ```LANGUAGE blocks in the section whose heading starts with SECTION ("### 4."),
# as written; with PATTERN, only the first such block that has a line matching it.
readme_block() {
  awk -v section="$2" -v language="$3" -v pattern="${4:-}" '
    /^#+ / && !on { within = index($0, section) == 1; next }
    /^```/ { if (on) { on = 0; if (pattern != "" && matched) exit; block = ""; next }
             if (within && $0 == "```" language) { on = 1; matched = 0 } next }
    on && pattern == "" { print; next }
    on { block = block $0 "\n"; if ($0 ~ pattern) matched = 1
         if (matched && block != "") { printf "%s", block; block = "" } }
  ' "$1"
}
