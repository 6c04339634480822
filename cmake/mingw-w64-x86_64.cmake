# Cross-builds pagelet.exe for 64-bit Windows with Debian's MinGW-w64
# (package g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PAGELET_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix-thread variant: with the win32 one, g++ 12's libstdc++ has no std::thread or std::mutex.
set(CMAKE_C_COMPILER ${PAGELET_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PAGELET_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PAGELET_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PAGELET_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One file to copy beside the mailer: no libstdc++, libgcc or winpthread DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
