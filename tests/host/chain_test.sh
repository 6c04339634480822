#!/usr/bin/env bash
# The way on from a received fax, with the real peers: pagelet announces it
# into a FrontDoor tree with drive C: at /home/fido/dos/c; crashmail, as the
# uplink 2:280/2 on this host, exports the cover message to the sysop's node
# 2:280/1 with its attach into a packet and a flow file; binkd, with the
# ftrans lines of the README as they stand there, sends both over 127.0.0.1
# to a second binkd, which must receive the packet and the fax byte for byte.
# A tosser that keeps DOS's backslashes is stood for by one more flow line.
# Runs in private mount and network namespaces (root only): /home is the
# test's own, and the network holds the loopback alone, so nothing leaves the
# machine and no port is shared with anything else on it.
# Usage: chain_test.sh PAGELET FIXTURE_TOOL SOURCE_DIR
set -euo pipefail
pagelet=$1 tool=$2 src=$3
source "$src/tests/packaging/lib.sh"

if [ "${4:-}" != --inside ]; then
  for program in crashmail binkd unshare ip; do
    command -v "$program" >/dev/null || fail "$program is not installed: the chain cannot run"
  done
  [ "$(id -u)" -eq 0 ] || fail "the chain runs in namespaces of its own, which needs root"
  [ "$failures" -eq 0 ] || finish
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  status=0
  unshare --mount --net --propagation private bash "$0" "$@" --inside "$scratch" || status=$?
  [ "$status" -eq 0 ] || fail "the fax did not reach the next node"
  finish
  exit
fi

# --- inside the private namespaces ------------------------------------------------
scratch=$5
ip link set lo up
mount -t tmpfs tmpfs /home
c=/home/fido/dos/c
fd_tree "$tool" "$c"
# crashmail opens only lower-case message names, and pagelet names its
# messages in the case of the directory: DOS sees NETMAIL either way.
mv "$c/FD/NETMAIL" "$c/FD/netmail"
head -c 30000 /dev/urandom >"$c/FD/FAX/FAX0001.FAX"
head -c 20000 /dev/urandom >"$c/FD/FAX/FAX0002.FAX"

(cd / && env -i PATH=/usr/bin:/bin FD='C:\FD' PAGELET_DRIVE_C="$c" "$pagelet" /I /L /M /C \
  '/FC:\BGFAX') >"$scratch/pagelet.out" 2>&1 || fail "pagelet: $(cat "$scratch/pagelet.out")"
check_announced "$tool" "$c" ""

# crashmail, the uplink: the sysop's node is 2:280/1 (SETUP.FD of fd_tree).
cm=$scratch/crashmail
mkdir -p "$cm/inbound" "$cm/outbound" "$cm/temp" "$cm/packets" "$cm/bad"
cat >"$cm/crashmail.prefs" <<PREFS
SYSOP "Uplink Sysop"
LOGFILE "$cm/crashmail.log"
LOGLEVEL 6
DUPEFILE "$cm/dupes" 200
DUPEMODE IGNORE
DEFAULTZONE 2
INBOUND "$cm/inbound"
OUTBOUND "$cm/outbound"
TEMPDIR "$cm/temp"
CREATEPKTDIR "$cm/temp"
PACKETDIR "$cm/packets"
STATSFILE "$cm/crashmail.stats"
FILEATTACH "*:*/*.*"
AKA 2:280/2
DOMAIN "fidonet"
NODE 2:280/1 "" ""
ROUTE "2:280/1" "2:280/1" 2:280/2
NETMAIL "NETMAIL" 2:280/2 MSG "$c/FD/netmail"
AREA "BAD" 2:280/2 MSG "$cm/bad"
PREFS
(cd "$cm" && timeout 60 crashmail SETTINGS "$cm/crashmail.prefs" SCAN </dev/null) \
  >"$scratch/crashmail.out" 2>&1 || fail "crashmail: $(cat "$scratch/crashmail.out")"
grep -q '^1 message exported' "$scratch/crashmail.out" ||
  fail "crashmail exported no message: $(cat "$scratch/crashmail.out")"
# 2:280/1 in zone 2's outbound, crashmail's direct flavour.
packet=$cm/outbound/01180001.dut flow=$cm/outbound/01180001.dlo
[ -f "$packet" ] && [ -f "$flow" ] || { fail "no packet and flow file: $(ls "$cm/outbound")"; finish; }
# What crashmail writes for the attach: the DOS path, with / for \.
[ "$(cat "$flow")" = 'C:/FD/FAX/FAX0001.FAX' ] || fail "crashmail's flow file holds: $(cat "$flow")"
printf 'C:\\FD\\FAX\\FAX0002.FAX\n' >>"$flow"
cp "$packet" "$scratch/sent.pkt"

# The README's ftrans lines, verbatim.
mapfile -t ftrans < <(awk '/^### 4\./ { on = 1; next } /^### / { on = 0 } on' "$src/README.md" |
  grep '^ftrans ')
[ "${#ftrans[@]}" -gt 0 ] || { fail "the README's section 4 holds no ftrans line"; finish; }

bk=$scratch/binkd
mkdir -p "$bk/in" "$bk/insecure" "$bk/temp" "$bk/out" "$bk/sender-in"
port=24554
cat >"$bk/receiver.conf" <<CONF
domain fidonet $bk/out 2
address 2:280/1@fidonet
sysname "The sysop's node"
sysop "Joe Sysop"
location "loopback"
nodeinfo 9600,TCP,BINKP
iport $port
log $bk/receiver.log
loglevel 4
inbound $bk/in
inbound-nonsecure $bk/insecure
temp-inbound $bk/temp
node 2:280/2@fidonet 127.0.0.1 -
CONF
{
  cat <<CONF
domain fidonet $cm/outbound 2
address 2:280/2@fidonet
sysname "The uplink"
sysop "Uplink Sysop"
location "loopback"
nodeinfo 9600,TCP,BINKP
log $bk/sender.log
loglevel 4
inbound $bk/sender-in
node 2:280/1@fidonet 127.0.0.1:$port -
CONF
  printf '%s\n' "${ftrans[@]}"
} >"$bk/sender.conf"

binkd -s "$bk/receiver.conf" >"$bk/receiver.out" 2>&1 &
receiver=$!
trap 'kill "$receiver" 2>/dev/null || true; wait "$receiver" 2>/dev/null || true' EXIT
# Listening: bounded by the test's own timeout.
until grep -q "listen on" "$bk/receiver.log" 2>/dev/null; do
  kill -0 "$receiver" 2>/dev/null || { fail "binkd did not start: $(cat "$bk/receiver.out")"; finish; }
  sleep 0.1
done
timeout 60 binkd -p -P 2:280/1 "$bk/sender.conf" >"$bk/sender.out" 2>&1 ||
  fail "the sending binkd: $(cat "$bk/sender.out")"
kill "$receiver"
wait "$receiver" 2>/dev/null || true

# Received non-secure (no password): the packet under a name of binkd's own.
received=("$bk/insecure"/*.pkt)
[ -f "${received[0]}" ] && cmp -s "${received[0]}" "$scratch/sent.pkt" ||
  fail "the packet did not arrive whole: $(ls -l "$bk/insecure")"
for fax in FAX0001.FAX FAX0002.FAX; do
  cmp -s "$bk/insecure/$fax" "$c/FD/FAX/$fax" ||
    fail "$fax did not arrive whole: $(grep -i "$fax" "$bk/sender.log")"
done
! grep -q "No such file" "$bk/sender.log" || fail "binkd missed a file: $(cat "$bk/sender.log")"
finish
