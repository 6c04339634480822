# What both MinGW-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR
# and PAGELET_MINGW_TRIPLET, then includes this.
set(CMAKE_SYSTEM_NAME Windows)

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
