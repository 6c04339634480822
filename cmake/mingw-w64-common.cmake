# What both MinGW-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR,
# PAGELET_MINGW_TRIPLET and PAGELET_WINDOWS_VERSION (the oldest Windows the exe
# starts on, as _WIN32_WINNT gives it: 0x0501 is XP), then includes this.
set(CMAKE_SYSTEM_NAME Windows)

# The win32-thread variant: the program starts no thread, and the posix one
# links winpthreads in, which calls what Windows XP lacks (GetTickCount64).
set(CMAKE_C_COMPILER ${PAGELET_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${PAGELET_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${PAGELET_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PAGELET_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The headers then refuse every call newer than that Windows, and the exe's
# header names it, so an older one says so instead of failing at a call.
math(EXPR pagelet_major "${PAGELET_WINDOWS_VERSION} >> 8")
math(EXPR pagelet_minor "${PAGELET_WINDOWS_VERSION} & 255")
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=${PAGELET_WINDOWS_VERSION} -DWINVER=${PAGELET_WINDOWS_VERSION}")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
# One file to copy beside the mailer: no libstdc++ or libgcc DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--major-subsystem-version,${pagelet_major},--minor-subsystem-version,${pagelet_minor},--major-os-version,${pagelet_major},--minor-os-version,${pagelet_minor}")
