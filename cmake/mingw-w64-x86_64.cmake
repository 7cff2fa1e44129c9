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

# The same flags build piclink.exe and the static libcurl it links. The stack protector's
# runtime comes from GCC's static libssp, as the program is linked with -static. No file
# name in the program carries the folder it was built in (assertions' __FILE__): the
# source and build folders are recorded as "." (the build folder's map, given last, wins
# for the build folder inside the source folder).
set(piclink_mingw_flags "-fstack-protector-strong")
string(APPEND piclink_mingw_flags " -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
string(APPEND piclink_mingw_flags " -ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
set(CMAKE_C_FLAGS_INIT "${piclink_mingw_flags}")
set(CMAKE_CXX_FLAGS_INIT "${piclink_mingw_flags}")
# Windows Vista (6.0) and later: ASLR with high-entropy addresses, no-execute data,
# terminal-server aware, and no time stamp, so one source always links the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--dynamicbase,--high-entropy-va,--nxcompat,--tsaware \
-Wl,--major-subsystem-version,6,--minor-subsystem-version,0 \
-Wl,--major-os-version,6,--minor-os-version,0 -Wl,--no-insert-timestamp")
