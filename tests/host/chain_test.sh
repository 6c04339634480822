#!/usr/bin/env bash
# The way on from a received fax, with the real peers: pagelet announces it
# into a FrontDoor tree with drive C: at /home/fido/dos/c; crashmail, as the
# uplink 2:280/2 on this host, exports the cover message to the sysop's node
# 2:280/1 with its attach into a packet and a flow file; binkd sends both
# over 127.0.0.1 to a second binkd, which must receive the packet and the fax
# byte for byte. crashmail.prefs, binkd's lines and the commands are the
# README's, verbatim.
# A tosser that keeps DOS's backslashes is stood for by one more flow line.
# Runs in private mount and network namespaces (root only): /home is the
# test's own, and the network holds the loopback alone, so nothing leaves the
# machine and no port is shared with anything else on it.
# Usage: chain_test.sh PAGELET FIXTURE_TOOL SOURCE_DIR
set -euo pipefail
pagelet=$1 tool=$2 src=$3
source "$src/tests/packaging/lib.sh"

if [ "${4:-}" != --inside ]; then
  # Where a peer cannot run, the test says SKIPPED and why (exit code 77).
  for program in crashmail binkd unshare ip; do
    command -v "$program" >/dev/null || skip "$program is not installed: the chain cannot run"
  done
  [ "$(id -u)" -eq 0 ] || skip "the chain runs in mount and network namespaces of its own, which needs root"
  probe=$(unshare --mount --net --propagation private true 2>&1) ||
    skip "no private mount and network namespaces here: $probe"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  status=0
  unshare --mount --net --propagation private bash "$0" "$@" --inside "$scratch" || status=$?
  [ "$status" -ne "$skipped" ] || exit "$skipped"
  [ "$status" -eq 0 ] || fail "the fax did not reach the next node"
  finish
  exit
fi

# --- inside the private namespaces ------------------------------------------------
scratch=$5
refused=$(ip link set lo up 2>&1) || skip "the loopback of a network namespace cannot be brought up: $refused"
refused=$(mount -t tmpfs tmpfs /home 2>&1) || skip "a tmpfs mount on /home is refused here: $refused"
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

# The README's setup, verbatim: crashmail.prefs, binkd's lines and the
# commands, with /home/fido this namespace's own. crashmail, the uplink
# 2:280/2, exports the message to the sysop's node 2:280/1 (SETUP.FD of
# fd_tree); the sending binkd reads /etc/binkd/binkd.cfg, here the README's
# lines and the rest a binkd.cfg has, and calls the node by its host name,
# here the loopback.
readme=$src/README.md
prefs=$(readme_block "$readme" '### 4.' text '^AKA ')
binkd_lines=$(readme_block "$readme" '### 4.' text '^ftrans ')
mapfile -t commands < <(readme_block "$readme" '### 4.' sh)
[ -n "$prefs" ] && [ -n "$binkd_lines" ] && [ "${#commands[@]}" -eq 3 ] ||
  { fail "the README's section 4 lacks crashmail.prefs, binkd's lines or the three commands"; finish; }
node_host=$(sed -n 's/^node 2:280\/1@fidonet \([^ ]*\) .*/\1/p' <<<"$binkd_lines")
[ -n "$node_host" ] || { fail "binkd's lines call no 2:280/1: $binkd_lines"; finish; }
printf '127.0.0.1 localhost %s\n' "$node_host" >"$scratch/hosts"
mount --bind "$scratch/hosts" /etc/hosts
# The machine's own binkd.cfg stays as it is, out of this namespace's sight.
[ -d /etc/binkd ] || skip "no /etc/binkd, where Debian's binkd keeps binkd.cfg"
mount -t tmpfs tmpfs /etc/binkd

cm=/home/fido/crashmail bk=$scratch/binkd
mkdir -p "$cm" "$bk/in" "$bk/insecure" "$bk/temp" "$bk/out"
printf '%s\n' "$prefs" >"$cm/crashmail.prefs"
{
  cat <<CONF
sysname "The uplink"
sysop "Uplink Sysop"
location "loopback"
nodeinfo 9600,TCP,BINKP
log $bk/sender.log
loglevel 4
CONF
  printf '%s\n' "$binkd_lines"
} >/etc/binkd/binkd.cfg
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

# readme_command N: the README's Nth command, as written, from the sysop's home.
readme_command() {
  echo "\$ ${commands[$1]}"
  (cd /home/fido && eval "${commands[$1]}") </dev/null
}
readme_command 0 || fail "the README's mkdir failed"
readme_command 1 >"$scratch/crashmail.out" 2>&1 || fail "crashmail: $(cat "$scratch/crashmail.out")"
grep -q '^1 message exported' "$scratch/crashmail.out" ||
  fail "crashmail exported no message: $(cat "$scratch/crashmail.out")"
# 2:280/1 in zone 2's outbound, crashmail's direct flavour.
packet=$cm/outbound/01180001.dut flow=$cm/outbound/01180001.dlo
[ -f "$packet" ] && [ -f "$flow" ] || { fail "no packet and flow file: $(ls "$cm/outbound")"; finish; }
# What crashmail writes for the attach: the DOS path, with / for \.
[ "$(cat "$flow")" = 'C:/FD/FAX/FAX0001.FAX' ] || fail "crashmail's flow file holds: $(cat "$flow")"
printf 'C:\\FD\\FAX\\FAX0002.FAX\n' >>"$flow"
cp "$packet" "$scratch/sent.pkt"

binkd -s "$bk/receiver.conf" >"$bk/receiver.out" 2>&1 &
receiver=$!
trap 'kill "$receiver" 2>/dev/null || true; wait "$receiver" 2>/dev/null || true' EXIT
# Listening: bounded by the test's own timeout.
until grep -q "listen on" "$bk/receiver.log" 2>/dev/null; do
  kill -0 "$receiver" 2>/dev/null || { fail "binkd did not start: $(cat "$bk/receiver.out")"; finish; }
  sleep 0.1
done
readme_command 2 >"$bk/sender.out" 2>&1 || fail "the sending binkd: $(cat "$bk/sender.out")"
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
