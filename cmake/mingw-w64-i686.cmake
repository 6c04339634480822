# Cross-builds pagelet.exe for 32-bit Windows with Debian's MinGW-w64
# (package g++-mingw-w64-i686-win32):
#   cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PAGELET_MINGW_TRIPLET i686-w64-mingw32)
# The oldest Windows it starts on: Windows XP SP3.
set(PAGELET_WINDOWS_VERSION 0x0501)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
