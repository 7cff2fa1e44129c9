# Cross-builds for 64-bit ARM Linux (aarch64) with Debian's cross compilers
# (g++-aarch64-linux-gnu), hardened as the native release build is. Libraries come from
# Debian's arm64 packages installed beside the build machine's own (multiarch: their
# headers and libraries in the aarch64-linux-gnu folders), and from prefixes given in
# CMAKE_PREFIX_PATH (the static libcurl); the build machine's own libraries are never used.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Programs built for the target run under emulation, should a build step need one.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu / ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only the target's folders: /usr/lib/aarch64-linux-gnu, never /usr/lib.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)

include(${CMAKE_CURRENT_LIST_DIR}/linux-hardened.cmake)
