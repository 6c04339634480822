# Shared by scripts/test and scripts/demo: install what is missing, build.
# shellcheck shell=bash

# The Debian packages of each build the README gives, one list per build; the
# README's apt-get lines are these (tests/packaging/documented_commands_test.sh
# checks them). The native build and install; its Debian package (cpack needs
# dpkg-shlibdeps and file); the Windows zips (the MinGW-w64 compilers'
# win32-thread variant, mandoc for the manual page as HTML); the packages for
# arm64, armhf and i386 (Debian's cross compiler, and the target's C library
# that the package's dependencies are computed from).
# shellcheck disable=SC2034
PAGELET_BUILD_PACKAGES=(g++ cmake make)
# shellcheck disable=SC2034
PAGELET_DEB_BUILD_PACKAGES=(g++ cmake make dpkg-dev file)
# shellcheck disable=SC2034
PAGELET_ZIP_BUILD_PACKAGES=(cmake make mandoc g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32)
# shellcheck disable=SC2034
PAGELET_ARM64_BUILD_PACKAGES=(cmake make dpkg-dev file g++-aarch64-linux-gnu libc6:arm64)
# shellcheck disable=SC2034
PAGELET_ARMHF_BUILD_PACKAGES=(cmake make dpkg-dev file g++-arm-linux-gnueabihf libc6:armhf)
# shellcheck disable=SC2034
PAGELET_I386_BUILD_PACKAGES=(cmake make dpkg-dev file g++-i686-linux-gnu libc6:i386)

# Debian packages the native build and the tests need (read by the scripts that source this).
# shellcheck disable=SC2034
PAGELET_PACKAGES=("${PAGELET_DEB_BUILD_PACKAGES[@]}" libgtest-dev faketime crashmail clang-format
  clang-tidy mandoc man-db systemd gzip unzip clang libclang-rt-14-dev lintian shellcheck strace
  binkd dosbox iproute2 util-linux)

missing_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  echo "${missing[@]}"
}

ensure_packages() {
  local missing
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Please install these Debian packages first: $missing" >&2
    echo "  sudo apt-get install -y $missing" >&2
    exit 1
  fi
  echo "Installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq $missing >/dev/null
}

# The cross compilers (their win32-thread variant: the posix one links
# winpthreads, which Windows XP cannot start) and Wine that build and test
# pagelet.exe. wine32 and
# libfaketime:i386 are packages of the i386 architecture; the i686 cross
# compiler builds the 32-bit clock preload that 32-bit Wine needs
# (tests/clock/frozen_clock.cpp): gcc-multilib, which could too, cannot be
# installed beside Debian's cross compilers.
# shellcheck disable=SC2034
PAGELET_WINDOWS_PACKAGES=("${PAGELET_ZIP_BUILD_PACKAGES[@]}" wine wine64 wine32:i386
  libfaketime:i386 g++-i686-linux-gnu)

# The Linux cross builds, one list each: Debian's cross compiler, qemu-user
# that runs the end-to-end tests against the build, and the target's C
# library, which the package's dependencies are computed from (and which
# libfaketime:arm64 needs; the 32-bit builds' clock is a preload of the
# tests' own, tests/clock/frozen_clock.cpp). The C libraries are packages of
# foreign architectures (ensure_architectures).
# shellcheck disable=SC2034
PAGELET_ARM64_PACKAGES=("${PAGELET_ARM64_BUILD_PACKAGES[@]}" qemu-user libfaketime:arm64)
# shellcheck disable=SC2034
PAGELET_ARMHF_PACKAGES=("${PAGELET_ARMHF_BUILD_PACKAGES[@]}" qemu-user)
# shellcheck disable=SC2034
PAGELET_I386_PACKAGES=("${PAGELET_I386_BUILD_PACKAGES[@]}" qemu-user)

# ensure_architectures ARCH...: dpkg takes the packages of these foreign
# architectures (an apt-get update then fetches their lists).
ensure_architectures() {
  local missing=() arch
  for arch in "$@"; do
    dpkg --print-foreign-architectures | grep -qx "$arch" || missing+=("$arch")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Please enable these architectures first: sudo dpkg --add-architecture ARCH" \
      "for ${missing[*]}" >&2
    exit 1
  fi
  for arch in "${missing[@]}"; do
    dpkg --add-architecture "$arch"
  done
}

# PAGELET_JOBS caps the parallel jobs on a machine others share.
jobs_count() { echo "${PAGELET_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# build DIR [cmake options...]
build() {
  local dir=$1
  shift
  # CMake takes CMAKE_COMPILE_WARNING_AS_ERROR only as a cache setting, not
  # from the environment, so a caller's setting is handed on here.
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    ${CMAKE_COMPILE_WARNING_AS_ERROR:+-DCMAKE_COMPILE_WARNING_AS_ERROR="$CMAKE_COMPILE_WARNING_AS_ERROR"} \
    "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs_count)"
}
