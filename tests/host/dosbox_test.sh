#!/usr/bin/env bash
# What FrontDoor in DOSBox sees of the files pagelet writes on the host while
# DOSBox runs, measured with the real DOSBox, headless, on drive C: of a
# FrontDoor tree: what the README says of it. Changes to files that exist are
# seen at once (history, mailer log, last call); a new netmail message is not
# listed, nor seen by IF EXIST, until RESCAN. With the netmail directory
# upper-case on the host (NETMAIL, 3.MSG) a DOS program still opens the new
# message by its name and, taking its number, writes over it; lower-case
# (netmail, as crashmail needs, 3.msg) it cannot open it, and its 3.MSG is a
# second host file beside pagelet's. Either way a message the host writes
# beside a running DOSBox is lost or doubled, which is why the shipped unit
# leaves /M out; the history, log and last call it does write DOSBox reads.
# Usage: dosbox_test.sh PAGELET FIXTURE_TOOL SOURCE_DIR
set -euo pipefail
pagelet=$1 tool=$2 src=$3
source "$src/tests/packaging/lib.sh"

# Where DOSBox cannot run, the test says SKIPPED and why (exit code 77).
command -v dosbox >/dev/null || skip "dosbox is not installed: nothing measured"
scratch=$(mktemp -d)
dosbox_pid=
trap '[ -z "$dosbox_pid" ] || kill "$dosbox_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT

# measure NETMAIL: one run of DOSBox on a tree whose netmail directory has
# the host name NETMAIL; a second fax announced while DOSBox runs.
measure() {
  local netmail=$1 message
  c=$scratch/$netmail/c
  fd_tree "$tool" "$c"
  [ "$netmail" = NETMAIL ] || mv "$c/FD/NETMAIL" "$c/FD/$netmail"
  mkdir "$c/OUT"
  printf 'written by DOS\r\n' >"$c/OUT/DOS.TXT"
  # The first fax before DOSBox starts: the history, the last call and 2.MSG
  # are there, as FrontDoor's own would be.
  announce
  printf '%s\r\n' "$("$tool" faxline month=10 day=16 hour=10 minute=5 size=654321 speed=14400 \
    file=FAX0002.FAX 'id=555 9876' pages=1 status=PASSED)" >>"$c/BGFAX/FAXIN.LOG"

  # The batch file DOSBox runs: lists and copies before, tells the host it is
  # ready, waits for the host's word (GO.BAT, a file that exists, rewritten in
  # place), then lists, reads the new message by its name and copies again,
  # writes message 3 as a DOS program that takes that number would, and lists
  # once more after RESCAN.
  printf 'SET GO=\r\n' >"$c/GO.BAT"
  sed 's/$/\r/' >"$c/MEASURE.BAT" <<'BAT'
@ECHO OFF
DIR C:\FD\NETMAIL > C:\OUT\DIR0.TXT
COPY C:\FD\INBOUND.HIS C:\OUT\HIS0.BIN > NUL
ECHO ready > C:\OUT\READY.TXT
:WAIT
CALL C:\GO.BAT
IF "%GO%"=="" GOTO WAIT
DIR C:\FD\NETMAIL > C:\OUT\DIR1.TXT
IF EXIST C:\FD\NETMAIL\3.MSG ECHO seen > C:\OUT\EXIST1.TXT
TYPE C:\FD\NETMAIL\3.MSG > C:\OUT\READ1.BIN
COPY C:\FD\INBOUND.HIS C:\OUT\HIS1.BIN > NUL
COPY C:\FD\LASTCALL.FD C:\OUT\LAST1.BIN > NUL
COPY C:\FD\FD.LOG C:\OUT\LOG1.TXT > NUL
COPY C:\OUT\DOS.TXT C:\FD\NETMAIL\3.MSG > NUL
RESCAN
DIR C:\FD\NETMAIL > C:\OUT\DIR2.TXT
IF EXIST C:\FD\NETMAIL\3.MSG ECHO seen > C:\OUT\EXIST2.TXT
BAT
  cat >"$scratch/dosbox.conf" <<CONF
[sdl]
fullscreen=false
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$c"
c:
call c:\\measure.bat
exit
CONF
  # Headless; DOSBox keeps its own settings under HOME.
  HOME=$scratch SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 120 dosbox -conf "$scratch/dosbox.conf" >"$scratch/dosbox.out" 2>&1 &
  dosbox_pid=$!
  # Bounded by the test's own timeout and DOSBox's.
  until [ -f "$c/OUT/READY.TXT" ]; do
    if ! kill -0 "$dosbox_pid" 2>/dev/null; then
      # Ended with an error before the batch file's first line: DOSBox cannot
      # start here (no headless video driver, say); ended well, the batch file failed.
      wait "$dosbox_pid" && code=0 || code=$?
      dosbox_pid=
      said=$(tail -n 5 "$scratch/dosbox.out")
      [ "$code" -eq 0 ] || skip "DOSBox cannot start here (exit code $code)${said:+: $said}"
      fail "DOSBox ended before the batch file was ready: $(cat "$scratch/dosbox.out")"
      finish
    fi
    sleep 0.1
  done
  announce
  # pagelet names the message in the case of its directory.
  message=$c/FD/$netmail/3.MSG
  [ "$netmail" = NETMAIL ] || message=$c/FD/$netmail/3.msg
  [ "$(find "$c/FD/$netmail" -name '3.*')" = "$message" ] ||
    fail "$netmail: pagelet filed no $(basename "$message"): $(ls "$c/FD/$netmail")"
  cp "$message" "$scratch/pagelet-3.msg" || true
  printf 'SET GO=1\r\n' >"$c/GO.BAT"
  status=0
  wait "$dosbox_pid" || status=$?
  dosbox_pid=
  [ "$status" -eq 0 ] || fail "$netmail: DOSBox ended with $status: $(cat "$scratch/dosbox.out")"
  [ -f "$c/OUT/DIR2.TXT" ] || { fail "$netmail: DOSBox did not run the batch file: $(ls "$c/OUT")"; finish; }

  listed 2 DIR0.TXT || fail "$netmail: DOSBox does not list 2.MSG: $(cat "$c/OUT/DIR0.TXT")"
  # Files that exist: DOSBox reads what the host wrote at once.
  cmp -s "$c/OUT/HIS0.BIN" "$c/OUT/HIS1.BIN" && fail "$netmail: DOSBox read the history as it was before"
  cmp -s "$c/OUT/HIS1.BIN" "$c/FD/INBOUND.HIS" || fail "$netmail: DOSBox reads another history than the host's"
  cmp -s "$c/OUT/LAST1.BIN" "$c/FD/LASTCALL.FD" || fail "$netmail: DOSBox reads another last call than the host's"
  grep -q "FAX: Size 654,321 bytes" "$c/OUT/LOG1.TXT" || fail "$netmail: DOSBox does not read the new log entry"
  # A new message: not listed, and IF EXIST says no, until RESCAN.
  listed 3 DIR1.TXT && fail "$netmail: DOSBox listed 3.MSG before RESCAN: the README says it does not"
  [ -s "$c/OUT/EXIST1.TXT" ] && fail "$netmail: IF EXIST saw 3.MSG before RESCAN: the README says it does not"
  grep -q seen "$c/OUT/EXIST2.TXT" || fail "$netmail: IF EXIST does not see 3.MSG after RESCAN"
}
announce() {
  (cd / && env -i PATH=/usr/bin:/bin FD='C:\FD' PAGELET_DRIVE_C="$c" "$pagelet" /I /L /M /C \
    '/FC:\BGFAX') >"$scratch/pagelet.out" 2>&1 || fail "pagelet: $(cat "$scratch/pagelet.out")"
}
listed() { grep -Eq "^$1 +MSG " "$c/OUT/$2"; }
# The names DOS lists in the netmail directory after RESCAN, one line.
listing() { grep -E '^[^ ]+ +MSG ' "$c/OUT/DIR2.TXT" | awk '{ print $1 }' | LC_ALL=C sort | tr '\n' ' '; }
hosts_names() { (cd "$c/FD/$1" && ls | LC_ALL=C sort | tr '\n' ' '); }

# Upper case on the host: the new message is read by its name, and the DOS
# program's 3.MSG is written over it.
measure NETMAIL
# TYPE opens the file by its name (COPY looks for it in the listing first)
# and stops at a Ctrl-Z: what it shows is the head of pagelet's message.
read1=$(stat -c %s "$c/OUT/READ1.BIN")
[ "$read1" -gt 0 ] && cmp -s -n "$read1" "$c/OUT/READ1.BIN" "$scratch/pagelet-3.msg" ||
  fail "NETMAIL: a DOS program does not read the new 3.MSG by its name: the README says it does"
cmp -s "$c/FD/NETMAIL/3.MSG" "$c/OUT/DOS.TXT" ||
  fail "NETMAIL: the DOS program's 3.MSG did not take the place of pagelet's"
[ "$(hosts_names NETMAIL)" = "2.MSG 3.MSG " ] || fail "NETMAIL: the host holds: $(hosts_names NETMAIL)"
[ "$(listing)" = "2 3 " ] || fail "NETMAIL: after RESCAN DOS lists: $(listing)"

# Lower case on the host: the new message cannot be opened by its name, and
# the DOS program's 3.MSG is a host file of its own beside pagelet's 3.msg,
# which DOS lists as 3~1 after RESCAN.
measure netmail
grep -q 'not found' "$c/OUT/READ1.BIN" ||
  fail "netmail: a DOS program read the new 3.msg by its name: the README says it cannot"
cmp -s "$c/FD/netmail/3.msg" "$scratch/pagelet-3.msg" || fail "netmail: pagelet's 3.msg was changed"
cmp -s "$c/FD/netmail/3.MSG" "$c/OUT/DOS.TXT" || fail "netmail: the DOS program's 3.MSG is not a file of its own"
[ "$(hosts_names netmail)" = "2.msg 3.MSG 3.msg " ] || fail "netmail: the host holds: $(hosts_names netmail)"
listing=$(listing)
[ "$listing" = "2 3 3~1 " ] || fail "netmail: after RESCAN DOS lists: $listing"
finish
