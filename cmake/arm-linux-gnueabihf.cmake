# Cross-builds pagelet and its Debian package for armhf (Debian's ARMv7 with
# hard float: Raspberry Pi 2 and later) with Debian's cross compiler
# (g++-arm-linux-gnueabihf):
#   cmake -S . -B build/armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(PAGELET_LINUX_TRIPLET arm-linux-gnueabihf)
set(PAGELET_DEB_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-common.cmake)
