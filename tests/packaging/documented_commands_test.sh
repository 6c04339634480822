#!/usr/bin/env bash
# Runs every shell command of the README's sh blocks and of the manual page's
# examples, as written, in a copy of the source tree with HOME in a scratch
# directory, and checks what each one did. A command the documents hold and
# this script does not run fails, and so does one it runs that they lost.
# Leaves the packager's Debian package in WORK for the package tests.
# Usage: documented_commands_test.sh WORK SOURCE_DIR FIXTURE_TOOL
set -euo pipefail
work=$1 src=$2 tool=$3
source "$src/tests/packaging/lib.sh"

rm -rf "$work"
mkdir -p "$work/src" "$work/home"
# The tree as a packager unpacks it: no build directories.
tar -C "$src" --exclude=./.git --exclude='./build*' --exclude=./.scratch -cf - . |
  tar -C "$work/src" -xf -
export HOME=$work/home
export PATH=$HOME/.local/bin:$PATH
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
unset PAGELET_DRIVE_C TASK FD

# The commands: the README's sh blocks (less comments), the page's "$ " lines.
mapfile -t documented < <(
  awk '/^```/ { on = ($0 == "```sh"); next } on' "$src/README.md" | sed 's/ *#.*//' | grep -v '^$'
  sed -n '/^\.EX$/,/^\.EE$/s/^\$ //p' "$src/docs/pagelet.1" | sed 's/\\e/\\/g; s/\\-/-/g'
)
[ "${#documented[@]}" -gt 0 ] || fail "no command found in the documents"
declare -A ran=()

# run COMMAND [AS]: when the documents hold COMMAND, evals it here (so an
# export stays), or AS in its place, and returns 0; otherwise says so and
# returns 1, so its checks are skipped.
run() {
  local command=$1 as=${2:-$1}
  for line in "${documented[@]}"; do
    if [ "$line" = "$command" ]; then
      ran[$command]=1
      echo "\$ $as"
      eval "$as" && return 0
      fail "exit code $? from: $as"
      return 1
    fi
  done
  fail "the documents no longer hold: $command"
  return 1
}

cd "$work/src"
if run 'cmake -S . -B b -DCMAKE_BUILD_TYPE=Release && cmake --build b' >"$work/build.log" 2>&1; then
  [ -x b/pagelet ] || fail "the packager's build made no b/pagelet"
else
  tail -n 30 "$work/build.log" >&2
fi
if run 'cmake --install b --prefix "$HOME/.local"' >/dev/null; then
  for file in bin/pagelet share/man/man1/pagelet.1 share/doc/pagelet/README.md \
    share/doc/pagelet/LICENSE share/doc/pagelet/CHANGELOG.md \
    share/doc/pagelet/examples/systemd/pagelet.path share/doc/pagelet/examples/systemd/pagelet.service; do
    [ -f "$HOME/.local/$file" ] || fail "cmake --install did not install $file"
  done
fi
if run '(cd b && cpack -G DEB)' >"$work/cpack.log" 2>&1; then
  if [ -f b/pagelet_2.50_amd64.deb ]; then
    cp b/pagelet_2.50_amd64.deb "$work/"
    dpkg-deb -x "$work/pagelet_2.50_amd64.deb" "$work/root"
  else
    fail "cpack made no b/pagelet_2.50_amd64.deb: $(ls b/*.deb 2>&1)"
  fi
else
  cat "$work/cpack.log" >&2
fi
# The Windows cross build, as a user on Debian runs it. scripts/test installs
# the MinGW-w64 compilers; a build elsewhere without them says it skipped it.
w64_configure='cmake -S . -B w64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DPAGELET_TESTS=OFF'
w64_build='cmake --build w64 && (cd w64 && cpack -G ZIP)'
if ! command -v x86_64-w64-mingw32-g++-win32 >/dev/null; then
  echo "skipped, no MinGW-w64 compiler: $w64_configure; $w64_build"
  ran[$w64_configure]=1 ran[$w64_build]=1
elif run 'cmake -S . -B w64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DPAGELET_TESTS=OFF' \
  >"$work/w64.log" 2>&1 &&
  run 'cmake --build w64 && (cd w64 && cpack -G ZIP)' >>"$work/w64.log" 2>&1; then
  unzip -Z1 w64/pagelet-2.50-win64.zip | grep -qx 'pagelet-2.50-win64/pagelet.exe' ||
    fail "the cross build made no pagelet-2.50-win64.zip with pagelet.exe: $(ls w64/*.zip 2>&1)"
else
  tail -n 30 "$work/w64.log" >&2
fi
if run 'scripts/demo' >"$work/demo.log" 2>&1; then
  grep -q '^exit code: 0$' "$work/demo.log" && grep -q 'FileAttached' "$work/demo.log" ||
    fail "the demo announced no fax: $(tail -n 20 "$work/demo.log")"
fi
# scripts/test runs this very test; what runs scripts/test is CI's script.
for line in "${documented[@]}"; do
  if [ "$line" = scripts/test ]; then
    ran[scripts/test]=1
    grep -q '^exec scripts/test$' "$src/.ci/run" || fail "CI does not run scripts/test"
  fi
done

# The Linux host, with drive C: in ~/dos/c and the program installed above.
cd "$HOME"
fd_tree "$tool" "$HOME/dos/c"
if run 'export PAGELET_DRIVE_C="$HOME/dos/c"' &&
  run "TASK=1 FD='C:\\FD' pagelet /I /L /M /C '/FC:\\BGFAX'" >"$work/host.log" 2>&1; then
  check_announced "$tool" "$HOME/dos/c" 1
  [ "$(command -v pagelet)" = "$HOME/.local/bin/pagelet" ] || fail "ran $(command -v pagelet)"
fi
# The README's binkd ftrans line, for drive C: in /home/fido/dos/c, turns the
# attach into the host path of the fax.
ftrans=$(grep '^ftrans ' "$src/README.md" | sed 's/\\\\/\\/g')
from=$(sed 's/^ftrans "\([^"]*\)".*/\1/' <<<"$ftrans")
to=$(sed 's/^ftrans "[^"]*" "\([^"]*\)"$/\1/' <<<"$ftrans")
attach=$(find "$HOME/dos/c/FD/NETMAIL" -iname '*.msg' -exec "$tool" show-message {} \; |
  sed -n 's/^Subject: //p')
host=${attach/"$from"/"$to"}
[ -n "$attach" ] && [ -f "${host/#\/home\/fido/$HOME}" ] ||
  fail "ftrans maps the attach '$attach' to '$host', no file there"
unset PAGELET_DRIVE_C
fd_tree "$tool" "$HOME/dos/c"
if run "TASK=1 FD='C:\\FD' PAGELET_DRIVE_C=\"\$HOME/dos/c\" pagelet /I /L /M /C '/FC:\\BGFAX'" \
  >"$work/page.log" 2>&1; then
  check_announced "$tool" "$HOME/dos/c" 1
fi
if run 'pagelet --help' >"$work/help.log"; then
  grep -q '^Command syntax:  PAGELET.EXE <options>' "$work/help.log" || fail "--help shows no help"
fi

# The systemd units from the package: on a running host these need root and
# a service manager; here the paths are taken inside the unpacked package and
# systemctl works offline (--root, so --now, which starts the unit, is left out).
root=$work/root
mkdir -p "$root/etc/systemd/system"
units=/usr/share/doc/pagelet/examples/systemd
if run "sudo cp $units/pagelet.path $units/pagelet.service /etc/systemd/system/" \
  "cp $root$units/pagelet.path $root$units/pagelet.service $root/etc/systemd/system/"; then
  for unit in pagelet.path pagelet.service; do
    cmp -s "$root/etc/systemd/system/$unit" "$src/contrib/systemd/$unit" ||
      fail "the package's $unit is not contrib/systemd/$unit"
  done
fi
if run 'sudo systemctl enable --now pagelet.path' \
  "systemctl --root='$root' enable pagelet.path" 2>&1; then
  [ -L "$root/etc/systemd/system/paths.target.wants/pagelet.path" ] ||
    fail "enabling pagelet.path made no link in paths.target.wants"
fi

for line in "${documented[@]}"; do
  [ -n "${ran[$line]:-}" ] || fail "no test runs the documented command: $line"
done

# The batch lines, in the README and the page alike: IF ERRORLEVEL n is
# "at least n", IF NOT ERRORLEVEL n "below n", so each exit code must reach
# its own label (cmd's 9009 and a negative code too; the Wine test runs them).
branch() {
  awk -v code="$1" 'toupper($1) == "IF" && toupper($2) == "ERRORLEVEL" && code >= $3 + 0 {
    print $5; found = 1; exit }
    toupper($1) == "IF" && toupper($2) == "NOT" && toupper($3) == "ERRORLEVEL" && code < $4 + 0 {
    print $6; found = 1; exit } END { if (!found) print "done" }' <<<"$2"
}
# The first bat block is the ladder; the next one maps a drive.
readme_batch=$(awk '/^```/ { if (on) exit; on = ($0 == "```bat"); next } on' "$src/README.md")
page_batch=$(sed -n '/^\.EX$/,/^\.EE$/p' "$src/docs/pagelet.1" | grep -iE '^IF (NOT )?ERRORLEVEL')
[ "$(grep -iE '^IF (NOT )?ERRORLEVEL' <<<"$readme_batch")" = "$page_batch" ] ||
  fail "the README's and the page's IF ERRORLEVEL lines differ"
for pair in 0:done 1:FAILED 2:FAILED 3:FAILED 4:NOFAX 5:FAILED 6:FAILED 10:SEEN 12:FAILED \
  100:FAILED 255:BREAK 9009:NOTRUN -1073741510:NOTRUN; do
  label=$(branch "${pair%%:*}" "$readme_batch")
  [ "$label" = "${pair#*:}" ] || fail "exit code ${pair%%:*} goes to $label, not ${pair#*:}"
done

finish
