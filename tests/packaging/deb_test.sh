#!/usr/bin/env bash
# The Debian package the packager's build made: the files where Debian wants
# them, and a control file with the dependencies dpkg-shlibdeps computed.
# Usage: deb_test.sh DEB
set -euo pipefail
deb=$1
source "$(dirname "$0")/lib.sh"

[ "$(basename "$deb")" = pagelet_2.50_amd64.deb ] || fail "the package is named $(basename "$deb")"
listing=$(dpkg-deb -c "$deb")
# "MODE ./PATH" of each file, directories left out.
files=$(awk '$1 !~ /^d/ { print $1, $6 }' <<<"$listing" | sort)
expected="-rw-r--r-- ./usr/share/doc/pagelet/README.md
-rw-r--r-- ./usr/share/doc/pagelet/changelog.gz
-rw-r--r-- ./usr/share/doc/pagelet/copyright
-rw-r--r-- ./usr/share/doc/pagelet/examples/systemd/pagelet.path
-rw-r--r-- ./usr/share/doc/pagelet/examples/systemd/pagelet.service
-rw-r--r-- ./usr/share/man/man1/pagelet.1.gz
-rwxr-xr-x ./usr/bin/pagelet"
[ "$files" = "$(sort <<<"$expected")" ] || fail "the package holds:
$files"
grep -qv '^root/root$' <<<"$(awk '{ print $2 }' <<<"$listing")" && fail "files not owned by root"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
gzip -t "$scratch/usr/share/man/man1/pagelet.1.gz" "$scratch/usr/share/doc/pagelet/changelog.gz" ||
  fail "the manual page or the change log is not gzipped"
grep -q '^MIT License' "$scratch/usr/share/doc/pagelet/copyright" || fail "copyright is not the licence"
# Outputs are taken whole before grep looks, so that no writer meets a closed pipe.
kind=$(file "$scratch/usr/bin/pagelet")
grep -q ', stripped' <<<"$kind" || fail "the program is not stripped: $kind"
banner=$("$scratch/usr/bin/pagelet" --version)
grep -q '^Pagelet+ 2.50GA ' <<<"$banner" || fail "the packaged program does not run: $banner"

info=$(dpkg-deb -I "$deb")
field() { sed -n "s/^ $1: //p" <<<"$info"; }
[ "$(field Package)" = pagelet ] || fail "Package: $(field Package)"
[ "$(field Version)" = 2.50 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
grep -q "FrontDoor" <<<"$(field Description)" || fail "Description: $(field Description)"
grep -q "^  It reads the newest line of BGFax" <<<"$info" || fail "no long description"
# Computed from the binary: the C library with a version; the C++ run-time is
# linked in by a Release build.
depends=$(field Depends)
grep -qE "(^|, )libc6 \(>= [0-9.]+\)" <<<"$depends" || fail "Depends lacks libc6: $depends"
if grep -q "libstdc++" <<<"$depends"; then fail "Depends names libstdc++ though it is linked in: $depends"; fi

finish
