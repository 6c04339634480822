#!/usr/bin/env bash
# The Debian package the packager's build made: the files where Debian wants
# them, and a control file with the dependencies dpkg-shlibdeps computed.
# Lintian, Debian's own check, finds no error and no warning.
# Usage: deb_test.sh DEB (the build's version and architecture in the
# environment: PAGELET_VERSION, PAGELET_DEB_VERSION, PAGELET_DEB_ARCHITECTURE)
#        deb_test.sh --cross BUILD_DIR (a Linux build for another processor:
# cpack in that directory makes the package, which is to be labelled with
# the architecture of the program built there, and the packaged program runs
# under qemu-user; the version in the environment)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
: "${PAGELET_VERSION:?}" "${PAGELET_DEB_VERSION:?}"

# The Debian architecture of a program by its machine, as file(1) names it,
# and what runs it here: the processor itself or qemu-user with the target's
# C library from Debian's cross compiler.
emulator=()
architecture_of() {
  local kind
  kind=$(file -b "$1")
  case $kind in
  *"x86-64"*) echo amd64 ;;
  *"ARM aarch64"*) echo arm64 ;;
  *"32-bit LSB"*"ARM, EABI5"*) echo armhf ;;
  *"32-bit LSB"*"Intel 80386"*) echo i386 ;;
  *) echo "unknown: $kind" ;;
  esac
}
case ${1:-} in
--cross)
  build=$2
  PAGELET_DEB_ARCHITECTURE=$(architecture_of "$build/pagelet")
  (cd "$build" && cpack -G DEB >/dev/null)
  deb=$build/pagelet_${PAGELET_DEB_VERSION}_$PAGELET_DEB_ARCHITECTURE.deb
  case $PAGELET_DEB_ARCHITECTURE in
  arm64) emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu) ;;
  armhf) emulator=(qemu-arm -L /usr/arm-linux-gnueabihf) ;;
  i386) emulator=(qemu-i386 -L /usr/i686-linux-gnu) ;;
  *) fail "$build/pagelet is for no architecture packed here: $PAGELET_DEB_ARCHITECTURE"; finish ;;
  esac
  ;;
*)
  deb=$1
  : "${PAGELET_DEB_ARCHITECTURE:?}"
  ;;
esac
[ -f "$deb" ] || { fail "no package $deb: $(ls "$(dirname "$deb")"/*.deb 2>&1)"; finish; }

[ "$(basename "$deb")" = "pagelet_${PAGELET_DEB_VERSION}_$PAGELET_DEB_ARCHITECTURE.deb" ] ||
  fail "the package is named $(basename "$deb")"
listing=$(dpkg-deb -c "$deb")
# "MODE ./PATH" of each file, directories left out.
files=$(awk '$1 !~ /^d/ { print $1, $6 }' <<<"$listing" | sort)
expected="-rw-r--r-- ./usr/share/doc/pagelet/README.md
-rw-r--r-- ./usr/share/doc/pagelet/changelog.Debian.gz
-rw-r--r-- ./usr/share/doc/pagelet/changelog.gz
-rw-r--r-- ./usr/share/doc/pagelet/copyright
-rw-r--r-- ./usr/share/doc/pagelet/examples/systemd/pagelet.path
-rw-r--r-- ./usr/share/doc/pagelet/examples/systemd/pagelet.service
-rw-r--r-- ./usr/share/doc/pagelet/examples/systemd/pagelet.timer
-rw-r--r-- ./usr/share/lintian/overrides/pagelet
-rw-r--r-- ./usr/share/man/man1/pagelet.1.gz
-rwxr-xr-x ./usr/bin/pagelet"
[ "$files" = "$(sort <<<"$expected")" ] || fail "the package holds:
$files"
grep -qv '^root/root$' <<<"$(awk '{ print $2 }' <<<"$listing")" && fail "files not owned by root"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
doc=$scratch/usr/share/doc/pagelet
gzip -t "$scratch/usr/share/man/man1/pagelet.1.gz" "$doc/changelog.gz" "$doc/changelog.Debian.gz" ||
  fail "the manual page or a change log is not gzipped"
# The upstream change log is the project's; the Debian one names this package's version.
zcat "$doc/changelog.gz" | cmp -s - "$(dirname "$0")/../../CHANGELOG.md" ||
  fail "changelog.gz is not CHANGELOG.md"
head -n 1 <<<"$(zcat "$doc/changelog.Debian.gz")" | grep -qxF "pagelet ($PAGELET_DEB_VERSION) unstable; urgency=medium" ||
  fail "changelog.Debian.gz does not start with this version: $(zcat "$doc/changelog.Debian.gz")"
grep -q '^MIT License' "$scratch/usr/share/doc/pagelet/copyright" || fail "copyright is not the licence"
# Outputs are taken whole before grep looks, so that no writer meets a closed pipe.
kind=$(file "$scratch/usr/bin/pagelet")
grep -q ', stripped' <<<"$kind" || fail "the program is not stripped: $kind"
[ "$(architecture_of "$scratch/usr/bin/pagelet")" = "$PAGELET_DEB_ARCHITECTURE" ] ||
  fail "the program is not for $PAGELET_DEB_ARCHITECTURE: $kind"
banner=$("${emulator[@]}" "$scratch/usr/bin/pagelet" --version)
grep -q "^Pagelet+ ${PAGELET_VERSION//./[.]}GA " <<<"$banner" || fail "the packaged program does not run: $banner"

info=$(dpkg-deb -I "$deb")
field() { sed -n "s/^ $1: //p" <<<"$info"; }
[ "$(field Package)" = pagelet ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$PAGELET_DEB_VERSION" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$PAGELET_DEB_ARCHITECTURE" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
grep -q "FrontDoor" <<<"$(field Description)" || fail "Description: $(field Description)"
grep -q "^  DOS emulator. It reads the newest line of BGFax" <<<"$info" || fail "no long description"
# Computed from the binary: the C library with a version; the C++ run-time is
# linked in by a Release build.
depends=$(field Depends)
grep -qE "(^|, )libc6 \(>= [0-9.]+\)" <<<"$depends" || fail "Depends lacks libc6: $depends"
if grep -q "libstdc++" <<<"$depends"; then fail "Depends names libstdc++ though it is linked in: $depends"; fi

# Informational tags (hardening the packager's flags decide, the program's own
# misspelt texts) are not findings; errors and warnings are.
if report=$(lintian --fail-on error,warning "$deb" 2>&1); then
  grep -E '^[EW]: ' <<<"$report" && fail "lintian: $report"
else
  fail "lintian: $report"
fi

finish
