# Cross-builds pagelet and its Debian package for i386 (32-bit x86, an i686
# or later) with Debian's cross compiler (g++-i686-linux-gnu):
#   cmake -S . -B build/i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PAGELET_LINUX_TRIPLET i686-linux-gnu)
set(PAGELET_DEB_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-common.cmake)
