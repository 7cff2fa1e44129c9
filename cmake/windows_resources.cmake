# piclink.exe's resources, from the templates in packaging/windows: the manifest (UTF-8 as
# the process code page, paths beyond 260 characters) and the version. MinGW takes wmain as
# the entry, and drops the symbols in a release.

set(piclink_windows ${PROJECT_SOURCE_DIR}/packaging/windows)
configure_file(${piclink_windows}/piclink.exe.manifest.in piclink.exe.manifest @ONLY)
if(MSVC)
  set(PICLINK_RC_MANIFEST "")
  target_sources(piclink PRIVATE ${PROJECT_BINARY_DIR}/piclink.exe.manifest)
else()
  set(PICLINK_RC_MANIFEST "1 24 \"${PROJECT_BINARY_DIR}/piclink.exe.manifest\"")
endif()
configure_file(${piclink_windows}/piclink.rc.in piclink.rc @ONLY)
target_sources(piclink PRIVATE ${PROJECT_BINARY_DIR}/piclink.rc)
if(MINGW)
  target_link_options(piclink PRIVATE -municode $<$<CONFIG:Release,MinSizeRel>:-s>)
endif()
