#!/usr/bin/env bash
# scripts/floors passes the tree as it is, fails each violation planted in a
# copy of src/ and names it, and lets pass what HACKING.md allows.
# Usage: floors_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
faults=0

fresh() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -R "$src/src" "$work/tree/src"
}

# planted WHAT FILE LINE: a copy of the tree with LINE added to FILE.
planted() {
  fresh
  mkdir -p "$(dirname "$work/tree/$2")"
  printf '%s\n' "$3" >>"$work/tree/$2"
}

# refused WHAT FILE LINE MESSAGE: floors fails with MESSAGE.
refused() {
  planted "$@"
  if "$src/scripts/floors" "$work/tree" >/dev/null 2>"$work/errors"; then
    echo "FAIL: $1: scripts/floors passed"
    faults=$((faults + 1))
  elif ! grep -qF -- "$4" "$work/errors"; then
    echo "FAIL: $1: scripts/floors said: $(cat "$work/errors")"
    faults=$((faults + 1))
  else
    echo "refused: $1"
  fi
}

# allowed WHAT FILE LINE: floors passes.
allowed() {
  planted "$@"
  if "$src/scripts/floors" "$work/tree" >/dev/null 2>"$work/errors"; then
    echo "allowed: $1"
  else
    echo "FAIL: $1: scripts/floors refused it: $(cat "$work/errors")"
    faults=$((faults + 1))
  fi
}

fresh
"$src/scripts/floors" "$work/tree" >/dev/null || {
  echo "FAIL: scripts/floors refuses the tree as it is"
  exit 1
}

refused "an #ifdef in the banner" src/app/banner.cpp '#ifdef _WIN32' \
  "src/app/banner.cpp compiles conditionally outside src/platform/: #ifdef _WIN32"
refused "an #if defined in the console" src/dos/console.cpp '#  if defined(__linux__)' \
  "src/dos/console.cpp compiles conditionally"
refused "an #ifndef in a header" src/support/text.h '#ifndef PAGELET_TEXT' \
  "src/support/text.h compiles conditionally"
refused "netmail including the mailer log" src/netmail/message_layout.cpp \
  '#include "mailer/mailer_log.h"' \
  "src/netmail/message_layout.cpp includes mailer/mailer_log.h, which is not below src/netmail"
refused "the ledger including a floor above" src/ledger/ledger_file.cpp '#include "app/run.h"' \
  "src/ledger/ledger_file.cpp includes app/run.h, which is not below src/ledger"
refused "the mailer including the ledger beside it" src/mailer/last_call.cpp \
  '#include "ledger/ledger_file.h"' "which is not below src/mailer"
refused "<time.h> outside the platform" src/support/text.cpp '#include <time.h>' \
  "src/support/text.cpp includes a system header: #include <time.h>"
refused "<stdio.h> outside the platform" src/app/run.cpp '#include <stdio.h>' \
  "src/app/run.cpp includes a system header: #include <stdio.h>"
refused "<sys/stat.h> outside the platform" src/dos/file_search.cpp '#include <sys/stat.h>' \
  "includes a system header: #include <sys/stat.h>"
refused "an include that names no floor" src/dos/console.cpp '#include "console.h"' \
  "src/dos/console.cpp includes \"console.h\", which names no floor"
refused "an include of no file" src/dos/console.cpp '#include "dos/consol.h"' \
  "which is no file of src/"
refused "a folder with no floor" src/extra/extra.cpp '// new' \
  "src/extra/extra.cpp is in src/extra, which has no floor"

allowed "netmail including the setup record" src/netmail/message_layout.cpp \
  '#include "mailer/setup_record.h"'
allowed "the C++ library anywhere" src/support/text.cpp '#include <cstdio>'
allowed "a system header in the platform" src/platform/posix/paths.cpp '#include <time.h>'
allowed "an #ifdef in the platform" src/platform/posix/paths.cpp '#ifdef __linux__'

[ "$faults" -eq 0 ] || exit 1
echo "floors: every planted violation refused, what is allowed passed"
