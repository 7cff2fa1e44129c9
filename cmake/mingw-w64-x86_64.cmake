# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers (the posix thread
# model, which has std::thread and std::mutex).
#
# Libraries built for Windows (the static libcurl) are found through CMAKE_PREFIX_PATH;
# nothing is ever taken from the build machine's own library directories.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PICLINK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PICLINK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PICLINK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PICLINK_MINGW_TRIPLE}-windres)

# Search the target's tree only; a prefix given in CMAKE_PREFIX_PATH is a root of its own.
set(CMAKE_FIND_ROOT_PATH /usr/${PICLINK_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
