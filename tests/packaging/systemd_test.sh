#!/usr/bin/env bash
# The packaged systemd units: systemd-analyze finds nothing to say about them
# (with the packaged program and manual page in place), and systemd's own
# service manager and journal run them as shipped, with the README's commands
# in its order: a new line in the log the path unit watches starts the
# service, whose command line, as systemd expands it, announces the fax, and
# the journal reads what it printed; the same line once more ends with exit
# code 10, which the unit counts as success. Then the README's "what to do
# when", as written: a failed run read in the journal and run by hand as the
# unit's user with the unit's environment, mended and started again; --status
# before and after a fax the path unit missed, which the timer's run
# announces; and a burst of faxes that leaves the watcher running and every
# fax announced.
# The manager is a user instance in a private mount namespace (root only),
# with its own /run and /var/log (so no systemd need be running on the
# machine, and its journal is left alone), /home holding the units' own paths
# to the DOS tree, and the package laid over /usr/bin and /usr/share/doc. The
# README's commands are run for that instance: "sudo systemctl" is
# "systemctl --user", /etc/systemd/system/ its unit directory. The one edit to
# the units: no User= switch, which a user instance cannot make.
# Where that manager cannot run (no root, a container or chroot without a
# cgroup tree, mounts refused, a manager that ends or never comes up), the
# test finds it out before it starts the units and says SKIPPED and why
# (exit code 77); the units' checks fail as ever wherever it runs.
# Usage: systemd_test.sh PACKAGE_ROOT FIXTURE_TOOL SOURCE_DIR
set -euo pipefail
package=$1 tool=$2 src=$3
# shellcheck source=tests/packaging/lib.sh
source "$(dirname "$0")/lib.sh"

if [ "$1" != --inside ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  root=$scratch/root
  cp -a "$package" "$root"
  # The units the package names (sysinit.target and the like) come with systemd.
  mkdir -p "$root/usr/lib/systemd" "$root/etc/systemd/system"
  cp -a /usr/lib/systemd/system "$root/usr/lib/systemd/"
  examples=$root/usr/share/doc/pagelet/examples/systemd
  cp "$examples/pagelet.path" "$examples/pagelet.service" "$examples/pagelet.timer" \
    "$root/etc/systemd/system/"
  # Documentation=man:pagelet(1) is looked up with man, in the package's pages.
  report=$(MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" \
    /etc/systemd/system/pagelet.path /etc/systemd/system/pagelet.service \
    /etc/systemd/system/pagelet.timer 2>&1) ||
    fail "systemd-analyze verify failed"
  [ -z "$report" ] || fail "systemd-analyze verify says: $report"

  [ "$(id -u)" -eq 0 ] || skip "systemd's manager runs in a mount namespace of its own, which needs root"
  command -v unshare >/dev/null || skip "unshare (util-linux) is not installed"
  [ -x /usr/lib/systemd/systemd ] && [ -x /usr/lib/systemd/systemd-journald ] ||
    skip "systemd is not installed"
  # A user instance needs the cgroup it runs in, in the unified tree or in
  # systemd's own, which a chroot lacks.
  in_cgroup_tree() {
    local line path
    while IFS= read -r line; do
      path=${line#*:*:}
      case $line in
        0::*) [ -d "/sys/fs/cgroup$path" ] || [ -d "/sys/fs/cgroup/unified$path" ] && return 0 ;;
        *:name=systemd:*) [ -d "/sys/fs/cgroup/systemd$path" ] && return 0 ;;
      esac
    done </proc/self/cgroup
    return 1
  }
  in_cgroup_tree ||
    skip "this process's cgroup is not under /sys/fs/cgroup (a chroot?): systemd's manager cannot start"
  probe=$(unshare --mount --propagation private true 2>&1) ||
    skip "no private mount namespace here: $probe"
  status=0
  unshare --mount --propagation private bash "$0" --inside "$root" "$tool" "$scratch" "$src" ||
    status=$?
  [ "$status" -ne "$skipped" ] || exit "$skipped"
  [ "$status" -eq 0 ] || fail "systemd's manager did not run the units as shipped"
  finish
  exit
fi

# --- inside the private mount namespace ---------------------------------------
root=$2 tool=$3 scratch=$4 src=$5
units=$root/usr/share/doc/pagelet/examples/systemd
unit_value() { sed -n "s/^$2=//p" "$1" | tail -n 1; }

for dir in /run /var/log /home; do
  refused=$(mount -t tmpfs tmpfs "$dir" 2>&1) || skip "a tmpfs mount on $dir is refused here: $refused"
done
for dir in /usr/bin /usr/share/doc; do
  refused=$(mount -t overlay overlay -o "lowerdir=$root$dir:$dir" "$dir" 2>&1) ||
    skip "an overlay mount on $dir is refused here: $refused"
done
[ -x /usr/bin/pagelet ] || { fail "the package's pagelet is not laid over /usr/bin"; finish; }
# What a user instance checks for to know that systemd is the system's manager.
mkdir -p /run/systemd/system /run/user/0
export XDG_RUNTIME_DIR=/run/user/0 XDG_CONFIG_HOME=$scratch/config
user_units=$XDG_CONFIG_HOME/systemd/user
mkdir -p "$user_units"

# The DOS tree where the units say it is: drive C: and the watched log.
drive=$(sed -n 's/^Environment=PAGELET_DRIVE_C=//p' "$units/pagelet.service")
watched=$(unit_value "$units/pagelet.path" PathChanged)
[[ $watched == "$drive"/* ]] || fail "the path unit watches $watched, outside drive C: $drive"
fd_tree "$tool" "$drive" "$(dirname "$watched")"
line=$(tail -n 1 "$watched" | tr -d "\r")
: >"$watched"

/usr/lib/systemd/systemd-journald >"$scratch/journald.log" 2>&1 &
journald=$!
# A user instance hands its own environment to its services: it gets none of
# this shell's (no locale), as a system service gets none.
env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
  XDG_CONFIG_HOME="$XDG_CONFIG_HOME" /usr/lib/systemd/systemd --user --log-target=console \
  --log-level=warning >"$scratch/manager.log" 2>&1 &
manager=$!
trap 'kill "$manager" "$journald" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
# The manager and the journal up, before any unit is in place: one that ends
# or does not come up cannot run here (in a container without a user bus it
# stays "offline"). It comes up in well under a second where it can; the
# bound only keeps such a machine from waiting for ctest's timeout.
started=$SECONDS
until [ -S /run/systemd/journal/stdout ] && systemctl --user is-system-running >/dev/null 2>&1 ||
  [ "$(systemctl --user is-system-running 2>/dev/null)" = degraded ]; do
  said=$(cat "$scratch/manager.log")
  kill -0 "$manager" 2>/dev/null || {
    wait "$manager" && code=0 || code=$?
    skip "systemd's user manager ended at its start (exit code $code; a container or" \
      "chroot may give it no writable cgroup tree)${said:+: $said}"
  }
  kill -0 "$journald" 2>/dev/null || skip "systemd-journald ended at its start: $(cat "$scratch/journald.log")"
  [ $((SECONDS - started)) -lt 30 ] || skip "systemd's user manager did not come up in 30 s" \
    "($(systemctl --user is-system-running 2>&1))${said:+: $said}"
  sleep 0.1
done

# readme_command PATTERN: the README's command of section 2 that PATTERN
# matches (once, where blocks repeat it), for this instance.
readme_command() {
  awk '/^### 2\./ { on = 1; next } /^### / { on = 0 } on' "$src/README.md" |
    awk '/^```/ { on = ($0 == "```sh"); next } on' | grep -E "$1" | awk '!seen[$0]++' | for_instance
}
# The README's commands for this instance: "sudo systemctl" is
# "systemctl --user" and /etc/systemd/system/ its unit directory; the unit's
# user is the instance's own.
for_instance() {
  sed "s|^sudo systemctl |systemctl --user |; s|^sudo -u $user ||; s|^sudo ||; s|/etc/systemd/system/|$user_units/|"
}
run_readme() {
  local command
  command=$(readme_command "$1")
  [ -n "$command" ] || { fail "the README has no command like: $1"; return 1; }
  echo "\$ $command"
  eval "$command" || { fail "exit code $? from: $command"; return 1; }
}
user=$(unit_value "$units/pagelet.service" User)
run_readme '^sudo cp .*pagelet\.service'
# The sysop's edit: the owner of the tree is the instance's own user.
mkdir -p "$user_units/pagelet.service.d"
printf '[Service]\nUser=\n' >"$user_units/pagelet.service.d/user.conf"
run_readme 'daemon-reload$'
run_readme 'enable --now pagelet\.path pagelet\.timer$'
systemctl --user is-active -q pagelet.path || fail "pagelet.path is not running"
systemctl --user is-active -q pagelet.timer || fail "pagelet.timer is not running"

show() { systemctl --user show -P "$1" "${2:-pagelet.service}"; }
timeout=$(show TimeoutStartUSec)
[ "$timeout" != infinity ] || fail "a run that hangs holds pagelet.service for ever"
[ "$(show StartLimitIntervalUSec)" = 0 ] ||
  fail "pagelet.service has a start limit ($(show StartLimitIntervalUSec)): a burst of faxes would stop it"
# The timer starts the service every ten minutes.
[ "$(show Unit pagelet.timer)" = pagelet.service ] || fail "pagelet.timer starts $(show Unit pagelet.timer)"
grep -q 'OnCalendar=\*-\*-\* \*:00/10:00' <<<"$(show TimersCalendar pagelet.timer)" ||
  fail "pagelet.timer does not run every ten minutes: $(show TimersCalendar pagelet.timer)"
# Its runs would come between the test's own at a moment of the clock's: it
# is stopped until the step that runs it.
systemctl --user stop pagelet.timer

# wait_for_run: waits until the service has ended a run after the last one
# seen, bounded by the test's own timeout; sets result to its result and
# exit status.
last_exit=$(show ExecMainExitTimestampMonotonic)
wait_for_run() {
  local now
  while now=$(show ExecMainExitTimestampMonotonic)
    [ "$now" = "$last_exit" ] || [ "$(show ActiveState)" = activating ]; do
    sleep 0.1
  done
  last_exit=$now
  result="$(show Result) $(show ExecMainStatus)"
}
options=$(sed -n 's/^Environment="PAGELET_OPTIONS=\(.*\)"$/\1/p' "$units/pagelet.service")
# fax N: a fax line of its own, the Nth after fd_tree's.
fax() {
  "$tool" faxline month=11 day=$((1 + $1 / 60)) hour=8 minute=$(($1 % 60)) size=$((2000 + $1)) \
    speed=14400 file="FAX$((1000 + $1)).FAX" "id=555 $((1000 + $1))" pages=1 status=PASSED
}
# log_fax N: BGFax logs fax N.
log_fax() { printf '%s\r\n' "$(fax "$1")" >>"$watched"; }
records() { "$tool" show-history "$drive/FD/INBOUND.HIS" | sed -n 's/.*, \([0-9]*\) record(s).*/\1/p'; }

# BGFax logs a fax: the path unit starts the service.
printf '%s\r\n' "$line" >>"$watched"
wait_for_run
journal=$(run_readme '^journalctl -u pagelet\.service$' 2>&1)
[ "$result" = "success 0" ] || fail "the service did not announce the fax ($result): $journal"
# With TASK left unset, as on a single-line system, and the unit's options.
check_announced "$tool" "$drive" "$(sed -n 's/^Environment=TASK=//p' "$units/pagelet.service")" "$options"
grep -q 'Added Fax inbound call from BGFax Log ══► FrontDoor inbound history' <<<"$journal" ||
  fail "the journal does not read the Added line: $journal"

# The same line once more: already announced, exit 10, and the unit succeeds.
printf '%s\r\n' "$line" >>"$watched"
wait_for_run
[ "$result" = "success 10" ] || fail "a fax announced before ends with: $result"

# --- what to do when, as the README gives it --------------------------------
# when PATTERN: the command of the README's "what to do when" block that
# PATTERN matches, for this instance.
when() { readme_block "$src/README.md" '#### Under systemd' sh "$1" | for_instance; }
# The by-hand line is the unit's user, environment and options, as shipped.
by_hand=$(readme_block "$src/README.md" '#### Under systemd' sh ' pagelet [^-]*$')
[ "${by_hand%% env *}" = "sudo -u $user" ] || fail "the README runs the program as another user than $user: $by_hand"
hand_environment=$(sed 's/^.* env \(.*\) pagelet .*$/\1/' <<<"$by_hand" | tr ' ' '\n' | sort)
unit_environment=$(sed -n 's/^Environment=//p' "$units/pagelet.service" | grep -v PAGELET_OPTIONS | sort)
[ "$hand_environment" = "$unit_environment" ] ||
  fail "the README's environment by hand is not the unit's: $hand_environment / $unit_environment"
[ "${by_hand#* pagelet }" = "$options" ] || fail "the README's options by hand are not the unit's: $by_hand"
# run_when PATTERN CODE: runs that command; it must end with CODE. Its output
# is kept in said.
run_when() {
  local command code=0
  command=$(when "$1")
  [ -n "$command" ] || { fail "the README's what to do when has no command like: $1"; return 1; }
  echo "\$ $command"
  said=$(eval "$command" 2>&1) || code=$?
  [ "$code" -eq "$2" ] || fail "exit code $code, not $2, from: $command: $said"
}
# Every file of the tree with its checksum, so that --status is seen to change none.
tree_sums() { (cd "$drive" && find . -exec sh -c 'echo "$1"; [ -f "$1" ] && md5sum <"$1"' _ {} \; | sort); }

# A run fails: SETUP.FD is not there when the next fax comes.
mv "$drive/FD/SETUP.FD" "$drive/FD/SETUP.OFF"
log_fax 2
wait_for_run
[ "$result" = "exit-code 1" ] || fail "a run without SETUP.FD ends with: $result"
run_when '^journalctl -u pagelet[.]service$' 0
grep -q 'SETUP.FD' <<<"$said" || fail "the journal does not say what failed: $said"
# By hand, the same: on the terminal, exit code 1.
run_when ' pagelet [^-]*$' 1
grep -q 'SETUP.FD' <<<"$said" || fail "the run by hand does not say what failed: $said"
# Mended, the service started once more announces it.
mv "$drive/FD/SETUP.OFF" "$drive/FD/SETUP.FD"
run_when '^sudo systemctl start pagelet[.]service$' 0
wait_for_run
[ "$result" = "success 0" ] || fail "the service started again ends with: $result"
[ "$(records)" = 3 ] || fail "the mended fax is not in the history: $(records) record(s)"
run_when ' pagelet [^-]*$' 10
# Nothing waits, and --status says so and changes nothing (the lead's --status).
before=$(tree_sums)
run_when ' pagelet .* --status$' 0
[ "$(tree_sums)" = "$before" ] || fail "--status changed the tree"

# A change the path unit missed: --status shows the fax that waits, and the
# timer's run announces it. The run comes at the next ten minutes; here a
# drop-in starts it a moment after the timer.
systemctl --user stop pagelet.path
log_fax 3
before=$(tree_sums)
run_when ' pagelet .* --status$' 7
[ "$(tree_sums)" = "$before" ] || fail "--status changed the tree"
mkdir -p "$user_units/pagelet.timer.d"
printf '[Timer]\nOnCalendar=\nOnActiveSec=1s\nAccuracySec=1ms\n' >"$user_units/pagelet.timer.d/soon.conf"
systemctl --user daemon-reload
systemctl --user restart pagelet.timer
wait_for_run
[ "$result" = "success 0" ] || fail "the timer's run ends with: $result"
[ "$(records)" = 4 ] || fail "the timer's run did not announce the fax the path unit missed: $(records) record(s)"
systemctl --user stop pagelet.timer
systemctl --user start pagelet.path

# A burst: seven faxes 0.4 s apart, then one more 10 s later. The service has
# no start limit, so the path unit keeps watching, and every fax is
# announced, by the runs the changes started (the lead's catch-up).
for n in 4 5 6 7 8 9 10; do
  log_fax "$n"
  sleep 0.4
done
sleep 10
log_fax 11
# Bounded: a minute, far more than the runs take, so that a fax left
# unannounced fails here rather than at ctest's timeout.
for _ in $(seq 600); do
  [ "$(records)" -lt 12 ] || [ "$(show ActiveState)" = activating ] || break
  sleep 0.1
done
[ "$(records)" = 12 ] || fail "of eight faxes in a burst, $(($(records) - 4)) were announced"
systemctl --user is-active -q pagelet.path || fail "after a burst, pagelet.path is $(show ActiveState pagelet.path)"
[ "$(show Result pagelet.path)" = success ] || fail "after a burst, pagelet.path's result is $(show Result pagelet.path)"
[ "$(show Result)" = success ] || fail "after a burst, pagelet.service's result is $(show Result)"
run_when ' pagelet .* --status$' 0
finish
