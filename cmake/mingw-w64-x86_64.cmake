# Cross-builds pagelet.exe for 64-bit Windows with Debian's MinGW-w64
# (package g++-mingw-w64-x86-64-win32):
#   cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PAGELET_MINGW_TRIPLET x86_64-w64-mingw32)
# The oldest Windows it starts on: Windows 7.
set(PAGELET_WINDOWS_VERSION 0x0601)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
