# Hardened builds for the Linux release binaries, used for both piclink and the static
# libcurl it links: stack protector, fortified libc calls, control-flow protection, a
# position-independent executable, and relocations made read-only and resolved at
# start-up. _FORTIFY_SOURCE needs optimisation; the release builds are RelWithDebInfo
# (-O2 -g).
#
# Natively, CMAKE_SYSTEM_NAME stays unset, so this machine's libraries are used; a cross
# toolchain (linux-aarch64.cmake) sets the target first and includes this file.

if(CMAKE_SYSTEM_PROCESSOR)
  set(piclink_target_processor ${CMAKE_SYSTEM_PROCESSOR})
else()
  set(piclink_target_processor ${CMAKE_HOST_SYSTEM_PROCESSOR})
endif()
set(piclink_hardening
  "-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -fPIE")
if(piclink_target_processor MATCHES "^(aarch64|arm64)$")
  string(APPEND piclink_hardening " -mbranch-protection=standard")
else()
  string(APPEND piclink_hardening " -fcf-protection")
endif()
# The same program built in any folder is the same to the byte, debug info included (the
# debug link's checksum covers it): file names and the compilation folder are recorded
# relative to the source and build folders, as "." (the build folder's map, given last,
# wins for the build folder inside the source folder).
string(APPEND piclink_hardening " -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
string(APPEND piclink_hardening " -ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
set(CMAKE_C_FLAGS_INIT "${piclink_hardening}")
set(CMAKE_CXX_FLAGS_INIT "${piclink_hardening}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-pie -Wl,-z,relro,-z,now")
