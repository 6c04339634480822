# Shared by the packaging tests: failing, and a FrontDoor and BGFax tree on a
# host directory that stands for drive C:.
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

# check_announced FIXTURE_TOOL DIR TASK: what /I /L /M /C leave in the tree of
# fd_tree; an empty TASK is a single-line system (INBOUND.HIS, LASTCALL.FD).
check_announced() {
  local tool=$1 c=$2 task=$3 history message his=INBOUND.HIS last=LASTCALL.FD
  [ -z "$task" ] || his=INB$task.HIS last=LASTC$task.FD
  history=$("$tool" show-history "$c/FD/$his" 2>&1) || true
  grep -q "2 record(s)" <<<"$history" && grep -q "task ${task:-0} " <<<"$history" &&
    grep -q "remote '555 1234" <<<"$history" || fail "no fax in $his: $history"
  grep -q "FAX: Size 123,456 bytes" "$c/FD/FD.LOG" 2>/dev/null || fail "no entry in FD.LOG"
  grep -q "from '555 1234" <<<"$("$tool" show-lastcall "$c/FD/$last" 2>&1)" ||
    fail "$last does not hold the fax"
  # The netmail directory in either case (crashmail needs it in lower case).
  message=$(find "$c/FD" -mindepth 2 -maxdepth 2 -iname '*.msg')
  if [ -n "$message" ]; then
    grep -q 'Subject: C:\\FD\\FAX\\FAX0001.FAX' <<<"$("$tool" show-message "$message")" ||
      fail "the cover message does not attach the fax"
  else
    fail "no cover message in $c/FD/NETMAIL"
  fi
}
