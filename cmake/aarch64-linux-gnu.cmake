# Cross-builds pagelet and its Debian package for arm64 (64-bit ARM: any
# 64-bit Raspberry Pi) with Debian's cross compiler (g++-aarch64-linux-gnu):
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PAGELET_LINUX_TRIPLET aarch64-linux-gnu)
set(PAGELET_DEB_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-common.cmake)
