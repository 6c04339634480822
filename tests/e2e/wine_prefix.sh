#!/bin/sh
# The Wine prefix the end-to-end tests run pagelet.exe in:
#   wine_prefix.sh start PREFIX   a fresh prefix and its server, kept running
#   wine_prefix.sh stop PREFIX    stops that server
# The server starts before any faked clock (a cold server under faketime
# hangs) and is persistent, so each run of the program finds it warm.
set -eu
action=$1
prefix=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all

# Under root, file modes bind only when the server, which opens the files,
# runs without capabilities, as the program does.
unprivileged() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --inh-caps=-all --bounding-set=-all "$@"
  else
    "$@"
  fi
}

case $action in
start)
  unprivileged wineserver -k >/dev/null 2>&1 || true  # a server an earlier run left
  rm -rf "$prefix"
  mkdir -p "$prefix"
  log="$prefix/../$(basename "$prefix").log"
  # No output stream stays open in the server: ctest would wait for it.
  unprivileged wineserver -p </dev/null >"$log" 2>&1
  unprivileged wineboot -i </dev/null >>"$log" 2>&1
  # A faked clock must not make Wine rebuild the prefix.
  echo disable >"$prefix/.update-timestamp"
  # The program's PATH is then what a test gives through WINEPATH alone.
  unprivileged wine reg add \
    'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' \
    /v PATH /t REG_EXPAND_SZ /d '' /f </dev/null >>"$log" 2>&1
  # Only C: and Z: (the root of the file system); each test maps its own.
  for link in "$prefix"/dosdevices/*; do
    case ${link##*/} in
    c: | z:) ;;
    *) rm -f "$link" ;;
    esac
  done
  ;;
stop)
  unprivileged wineserver -k >/dev/null 2>&1 || true
  ;;
*)
  echo "usage: $0 start|stop PREFIX" >&2
  exit 2
  ;;
esac
