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
# The Debian packages of each build, one list per build.
source "$src/scripts/lib.sh"

rm -rf "$work"
mkdir -p "$work/src" "$work/home"
# The tree as a clone holds it: in a git checkout the files git knows (and new
# ones not ignored), otherwise the tree less its build directories.
if git -C "$src" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -C "$work/src" -xf -
else
  tar -C "$src" --exclude=./build --exclude=./.scratch -cf - . | tar -C "$work/src" -xf -
fi
[ -f "$work/src/CMakeLists.txt" ] || fail "the copy of the tree holds no CMakeLists.txt"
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

# documented_line LINE: the documents hold LINE, which counts as run; otherwise
# fails and returns 1.
documented_line() {
  local line
  for line in "${documented[@]}"; do
    [ "$line" != "$1" ] || { ran[$1]=1; return 0; }
  done
  fail "the documents no longer hold: $1"
  return 1
}

# The packages of each build: the README's apt-get lines are scripts/lib.sh's
# lists, one line each, and no other line (the check at the end). Installing
# is scripts/test's part; here a build whose packages are not all installed
# says SKIPPED for its lines and why.
package_line() {
  local -n packages=$1
  echo "sudo apt-get install ${packages[*]}"
}
for list in PAGELET_BUILD_PACKAGES PAGELET_DEB_BUILD_PACKAGES PAGELET_ZIP_BUILD_PACKAGES \
  PAGELET_ARM64_BUILD_PACKAGES PAGELET_ARMHF_BUILD_PACKAGES PAGELET_I386_BUILD_PACKAGES; do
  documented_line "$(package_line "$list")" || echo "  (scripts/lib.sh's $list)" >&2
done
# The cross builds' architectures: an apt-get update after adding one would
# reach out of this test, so the line is checked by its effect.
for architecture in arm64 armhf i386; do
  if documented_line "sudo dpkg --add-architecture $architecture && sudo apt-get update"; then
    dpkg --print-foreign-architectures | grep -qx "$architecture" ||
      skipped_part "dpkg takes no $architecture packages here (dpkg --add-architecture $architecture)"
  fi
done
# missing LIST: the packages of scripts/lib.sh's LIST not installed here.
missing() {
  local -n packages=$1
  missing_packages "${packages[@]}"
}

cd "$work/src"
deb=${PAGELET_DEB_FILE:?}
# A build given no build type is a Release build, native and cross alike.
is_release() {
  grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$1/CMakeCache.txt" ||
    fail "$1 is not a Release build: $(grep '^CMAKE_BUILD_TYPE' "$1/CMakeCache.txt" 2>&1)"
}
if run 'cmake -S . -B build/dist && cmake --build build/dist' >"$work/build.log" 2>&1; then
  [ -x build/dist/pagelet ] || fail "the packager's build made no build/dist/pagelet"
  is_release build/dist
else
  tail -n 30 "$work/build.log" >&2
fi
if run 'cmake --install build/dist --prefix "$HOME/.local"' >/dev/null; then
  for file in bin/pagelet share/man/man1/pagelet.1 share/doc/pagelet/README.md \
    share/doc/pagelet/LICENSE share/doc/pagelet/CHANGELOG.md \
    share/doc/pagelet/examples/systemd/pagelet.path share/doc/pagelet/examples/systemd/pagelet.service; do
    [ -f "$HOME/.local/$file" ] || fail "cmake --install did not install $file"
  done
fi
if run '(cd build/dist && cpack -G DEB)' >"$work/cpack.log" 2>&1; then
  if [ -f "build/dist/$deb" ]; then
    cp "build/dist/$deb" "$work/"
    dpkg-deb -x "$work/$deb" "$work/root"
  else
    fail "cpack made no build/dist/$deb: $(ls build/dist/*.deb 2>&1)"
  fi
else
  cat "$work/cpack.log" >&2
fi
# Installing the package would change this machine: apt is asked what it
# would do, with the line's own file name.
if run 'sudo apt install ./build/dist/pagelet_*.deb' \
  'apt-get install --simulate ./build/dist/pagelet_*.deb' >"$work/apt.log" 2>&1; then
  grep -Eq '^Inst pagelet |pagelet is already the newest version' "$work/apt.log" ||
    fail "apt would not install the package: $(cat "$work/apt.log")"
else
  cat "$work/apt.log" >&2
fi
# A packager's machine without GoogleTest configures too, with the tests off.
if cmake -S . -B build/no-gtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/no-gtest.log" 2>&1; then
  grep -qx 'BUILD_TESTING:BOOL=OFF' build/no-gtest/CMakeCache.txt ||
    fail "without GoogleTest the tests are still on"
else
  fail "without GoogleTest the build does not configure: $(tail -n 20 "$work/no-gtest.log")"
fi
# The Windows cross build, as a user on Debian runs it: no test switch, no
# build type. scripts/test installs the zip's packages; a machine without
# them says it skipped the build.
w64_configure='cmake -S . -B build/dist-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake'
w64_build='cmake --build build/dist-win64 && (cd build/dist-win64 && cpack -G ZIP)'
zip=pagelet-${PAGELET_VERSION:?}-win64
if [ -n "$(missing PAGELET_ZIP_BUILD_PACKAGES)" ]; then
  skipped_part "the Windows zip's build, whose packages are not all installed:" \
    "$(missing PAGELET_ZIP_BUILD_PACKAGES)"
  ran[$w64_configure]=1 ran[$w64_build]=1
elif run "$w64_configure" >"$work/w64.log" 2>&1 && run "$w64_build" >>"$work/w64.log" 2>&1; then
  is_release build/dist-win64
  # Read whole before grep: under pipefail, grep -q leaving early would fail unzip.
  grep -qx "$zip/pagelet.exe" <<<"$(unzip -Z1 "build/dist-win64/$zip.zip")" ||
    fail "the cross build made no $zip.zip with pagelet.exe: $(ls build/dist-win64/*.zip 2>&1)"
else
  tail -n 30 "$work/w64.log" >&2
fi
# A Linux cross build the same way: its package is for the target.
a64_configure='cmake -S . -B build/dist-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake'
a64_build='cmake --build build/dist-arm64 && (cd build/dist-arm64 && cpack -G DEB)'
if [ -n "$(missing PAGELET_ARM64_BUILD_PACKAGES)" ]; then
  skipped_part "the arm64 package's build, whose packages are not all installed:" \
    "$(missing PAGELET_ARM64_BUILD_PACKAGES)"
  ran[$a64_configure]=1 ran[$a64_build]=1
elif run "$a64_configure" >"$work/a64.log" 2>&1 && run "$a64_build" >>"$work/a64.log" 2>&1; then
  is_release build/dist-arm64
  a64_deb=build/dist-arm64/pagelet_${PAGELET_DEB_VERSION:?}_arm64.deb
  if [ -f "$a64_deb" ]; then
    [ "$(dpkg-deb -f "$a64_deb" Architecture)" = arm64 ] || fail "$a64_deb is not for arm64"
  else
    fail "the cross build made no $a64_deb: $(ls build/dist-arm64/*.deb 2>&1)"
  fi
else
  tail -n 30 "$work/a64.log" >&2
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
# Every file of the tree with its checksum, so a dry run is seen to change none.
tree_sums() { (cd "$HOME/dos" && find . -exec sh -c 'echo "$1"; [ -f "$1" ] && md5sum <"$1"' _ {} \; | sort); }
# dry_run COMMAND: runs the documented --dry-run line and checks it reported and changed nothing.
dry_run() {
  local before
  before=$(tree_sums)
  if run "$1" >"$work/dry.log" 2>&1; then
    grep -q '^Dry run: ' "$work/dry.log" || fail "the dry run reported nothing: $(cat "$work/dry.log")"
    grep -q "$HOME/dos/c/FD/SETUP.FD" "$work/dry.log" || fail "the dry run names no host path"
    [ "$(tree_sums)" = "$before" ] || fail "the dry run changed the tree"
  fi
}
if run 'export PAGELET_DRIVE_C="$HOME/dos/c"'; then
  dry_run "FD='C:\\FD' pagelet /I /L /C '/FC:\\BGFAX' --dry-run"
  if run "FD='C:\\FD' pagelet /I /L /C '/FC:\\BGFAX'" >"$work/host.log" 2>&1; then
    check_announced "$tool" "$HOME/dos/c" "" "/I /L /C"
    [ "$(command -v pagelet)" = "$HOME/.local/bin/pagelet" ] || fail "ran $(command -v pagelet)"
  fi
fi
unset PAGELET_DRIVE_C
fd_tree "$tool" "$HOME/dos/c"
dry_run "FD='C:\\FD' PAGELET_DRIVE_C=\"\$HOME/dos/c\" pagelet /I /L /C '/FC:\\BGFAX' --dry-run"
if run "FD='C:\\FD' PAGELET_DRIVE_C=\"\$HOME/dos/c\" pagelet /I /L /C '/FC:\\BGFAX'" \
  >"$work/page.log" 2>&1; then
  check_announced "$tool" "$HOME/dos/c" "" "/I /L /C"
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
if run "sudo cp $units/pagelet.path $units/pagelet.service $units/pagelet.timer /etc/systemd/system/" \
  "cp $root$units/pagelet.path $root$units/pagelet.service $root$units/pagelet.timer $root/etc/systemd/system/"; then
  for unit in pagelet.path pagelet.service pagelet.timer; do
    cmp -s "$root/etc/systemd/system/$unit" "$src/contrib/systemd/$unit" ||
      fail "the package's $unit is not contrib/systemd/$unit"
  done
fi
if run 'sudo systemctl enable --now pagelet.path pagelet.timer' \
  "systemctl --root='$root' enable pagelet.path pagelet.timer" 2>&1; then
  [ -L "$root/etc/systemd/system/paths.target.wants/pagelet.path" ] ||
    fail "enabling pagelet.path made no link in paths.target.wants"
  [ -L "$root/etc/systemd/system/timers.target.wants/pagelet.timer" ] ||
    fail "enabling pagelet.timer made no link in timers.target.wants"
fi

# Reloading the units, reading the journal and what to do when need a running
# manager and journal: the systemd test runs these lines, taken from the
# README, against systemd's own (and enable --now once more, for real).
for pair in "sudo systemctl daemon-reload:daemon-reload\$" \
  "journalctl -u pagelet.service:^journalctl -u pagelet\\.service\$"; do
  line=${pair%%:*}
  grep -qF "run_readme '${pair#*:}'" "$src/tests/packaging/systemd_test.sh" || continue
  for documented_line in "${documented[@]}"; do
    [ "$documented_line" != "$line" ] || ran[$line]=1
  done
done
if grep -qF "readme_block \"\$src/README.md\" '#### Under systemd' sh" "$src/tests/packaging/systemd_test.sh"; then
  while IFS= read -r line; do
    ran[$line]=1
  done < <(readme_block "$src/README.md" '#### Under systemd' sh | sed 's/ *#.*//')
fi

# The tosser's commands need crashmail, binkd and namespaces of their own:
# the chain test runs them, taken from the README.
if grep -qF "readme_block \"\$readme\" '### 4.' sh" "$src/tests/host/chain_test.sh"; then
  while IFS= read -r line; do
    ran[$line]=1
  done < <(readme_block "$src/README.md" '### 4.' sh | sed 's/ *#.*//')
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
for pair in 0:done 1:FAILED 2:FAILED 3:FAILED 4:NOFAX 5:FAILED 6:FAILED 9:BADLINE 10:SEEN 12:FAILED \
  100:FAILED 255:BREAK 9009:NOTRUN -1073741510:NOTRUN; do
  label=$(branch "${pair%%:*}" "$readme_batch")
  [ "$label" = "${pair#*:}" ] || fail "exit code ${pair%%:*} goes to $label, not ${pair#*:}"
done

finish
