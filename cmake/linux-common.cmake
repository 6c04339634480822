# What the Linux cross toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR,
# PAGELET_LINUX_TRIPLET (the GNU triplet of Debian's cross compiler) and
# PAGELET_DEB_ARCHITECTURE (the Debian architecture the package is for), then
# includes this.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${PAGELET_LINUX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PAGELET_LINUX_TRIPLET}-g++)

# Debian's cross compilers keep the target's C library and headers under
# /usr/TRIPLET; the host's programs (dpkg, mandoc, gzip) run as they are.
set(CMAKE_FIND_ROOT_PATH /usr/${PAGELET_LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
