#!/usr/bin/env bash
# The packaged systemd units: systemd-analyze finds nothing to say about them
# (with the packaged program and manual page in place), and the service's
# command line, run as systemd would run it, announces a fax from the log the
# path unit watches.
# Usage: systemd_test.sh PACKAGE_ROOT FIXTURE_TOOL
set -euo pipefail
package=$1 tool=$2
source "$(dirname "$0")/lib.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
cp -a "$package" "$root"
# The units the package names (sysinit.target and the like) come with systemd.
mkdir -p "$root/usr/lib/systemd" "$root/etc/systemd/system"
cp -a /usr/lib/systemd/system "$root/usr/lib/systemd/"
examples=$root/usr/share/doc/pagelet/examples/systemd
cp "$examples/pagelet.path" "$examples/pagelet.service" "$root/etc/systemd/system/"
# Documentation=man:pagelet(1) is looked up with man, in the package's pages.
report=$(MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" \
  /etc/systemd/system/pagelet.path /etc/systemd/system/pagelet.service 2>&1) ||
  fail "systemd-analyze verify failed"
[ -z "$report" ] || fail "systemd-analyze verify says: $report"

# unit_values FILE KEY: each value of KEY= in FILE, one a line.
unit_values() { sed -n "s/^$2=//p" "$1"; }
# systemd_words TEXT: TEXT split into words as systemd reads Environment=:
# at blanks, "..." quoting, \\ and \" inside. Specifiers (%) are not handled.
systemd_words() {
  local text=$1 word='' quoted=0 i c
  [[ $text != *%* ]] || { fail "a specifier in: $text"; return; }
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    if [ "$c" = '\' ]; then
      i=$((i + 1))
      c=${text:i:1}
      case $c in '\' | '"') word+=$c ;; *) fail "escape \\$c in: $text" ;; esac
    elif [ "$c" = '"' ]; then
      quoted=$((1 - quoted))
    elif [ "$c" = ' ' ] && [ "$quoted" -eq 0 ]; then
      [ -z "$word" ] || printf '%s\n' "$word"
      word=''
    else
      word+=$c
    fi
  done
  [ -z "$word" ] || printf '%s\n' "$word"
}

service=$examples/pagelet.service
declare -A environment=()
while IFS= read -r line; do
  while IFS= read -r assignment; do
    environment[${assignment%%=*}]=${assignment#*=}
  done < <(systemd_words "$line")
done < <(unit_values "$service" Environment)
for variable in TASK FD PAGELET_DRIVE_C PAGELET_OPTIONS; do
  [ -n "${environment[$variable]:-}" ] || fail "the service sets no $variable"
done

# ExecStart: "$NAME" is the variable split at blanks, "${NAME}" one word.
read -r -a words <<<"$(unit_values "$service" ExecStart)"
command=()
for word in "${words[@]}"; do
  case $word in
    \$\{*\}) name=${word:2:-1}; command+=("${environment[$name]}") ;;
    \$*) read -r -a split <<<"${environment[${word:1}]}"; command+=("${split[@]}") ;;
    *\"* | *\'* | *\\*) fail "quoting in ExecStart is not read here: $word" ;;
    *) command+=("$word") ;;
  esac
done
[ "${command[0]}" = /usr/bin/pagelet ] || fail "the service runs ${command[0]}"
command[0]=$root/usr/bin/pagelet

# The fax log where the path unit watches it, drive C: on this host moved
# into the scratch directory.
drive=${environment[PAGELET_DRIVE_C]}
watched=$(unit_values "$root/etc/systemd/system/pagelet.path" PathChanged)
[[ $watched == "$drive"/* ]] || fail "the path unit watches $watched, outside drive C: $drive"
c=$scratch/c
fd_tree "$tool" "$c" "$(dirname "$c${watched#"$drive"}")"
[ -f "$c${watched#"$drive"}" ] || fail "FAXIN.LOG is not where the path unit watches"
environment[PAGELET_DRIVE_C]=$c
assignments=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
for variable in "${!environment[@]}"; do
  assignments+=("$variable=${environment[$variable]}")
done
# A system service starts in / with only its own environment.
set +e
output=$(cd / && env -i "${assignments[@]}" "${command[@]}" 2>&1)
code=$?
set -e
[ "$code" -eq 0 ] || fail "the service's command ended with $code: $output"
check_announced "$tool" "$c" "${environment[TASK]}"
grep -qw 10 <<<"$(unit_values "$service" SuccessExitStatus)" ||
  fail "the service fails on a fax announced before (exit code 10)"

finish
