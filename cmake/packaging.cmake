# What `cmake --install` puts where, and the packages CPack makes from it:
#   - a .deb (PICLINK_DEBIAN_PACKAGE), with the system's shared libraries as dependencies;
#   - elsewhere on Linux and macOS a .tar.gz of the install tree (bin/, share/man/, share/doc/),
#     and on request (cpack -G RPM) an .rpm of the same tree under /usr;
#   - on Windows a flat .zip: piclink.exe beside its licence, notices and README.

option(PICLINK_DEBIAN_PACKAGE "Install and package as Debian wants (copyright, changelogs)" OFF)
option(PICLINK_SPLIT_DEBUG_INFO "Strip the program, keeping its debug info in piclink.debug" OFF)
set(PICLINK_MAINTAINER "The piclink developers <piclink@users.noreply.github.com>"
  CACHE STRING "The packages' maintainer")

# The stripped program names its debug info (.gnu_debuglink), which stays beside it.
if(PICLINK_SPLIT_DEBUG_INFO)
  find_program(PICLINK_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy REQUIRED)
  add_custom_command(TARGET piclink POST_BUILD
    COMMAND ${PICLINK_OBJCOPY} --only-keep-debug piclink piclink.debug
    COMMAND ${PICLINK_OBJCOPY} --strip-all --remove-section=.comment
      --add-gnu-debuglink=piclink.debug piclink
    WORKING_DIRECTORY $<TARGET_FILE_DIR:piclink>
    VERBATIM)
endif()

# A text made reproducible as gzip -9n makes it: no name, no time stamp.
function(piclink_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

if(WIN32)
  install(TARGETS piclink RUNTIME DESTINATION .)
  install(FILES LICENSE THIRD-PARTY-NOTICES README.md DESTINATION .)
else()
  install(TARGETS piclink RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(man_page ${PROJECT_BINARY_DIR}/piclink.1.gz)
  piclink_gzip(${PROJECT_SOURCE_DIR}/doc/piclink.1 ${man_page})
  set(packaged_texts ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(PICLINK_DEBIAN_PACKAGE)
    # Debian: the copyright file holds every licence; the changelogs are compressed.
    file(STRINGS packaging/debian/changelog debian_version LIMIT_COUNT 1 REGEX "^piclink ")
    if(NOT debian_version MATCHES "^piclink \\(${PROJECT_VERSION}-1\\) ")
      message(FATAL_ERROR "packaging/debian/changelog does not begin with ${PROJECT_VERSION}-1")
    endif()
    piclink_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/changelog.gz)
    piclink_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog
      ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
    list(APPEND packaged_texts ${PROJECT_BINARY_DIR}/changelog.gz
      ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
    install(FILES packaging/debian/copyright README.md ${PROJECT_BINARY_DIR}/changelog.gz
      ${PROJECT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
    if(PICLINK_FULLY_STATIC)
      install(FILES packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME piclink)
    endif()
  else()
    install(FILES LICENSE THIRD-PARTY-NOTICES README.md CHANGELOG.md
      DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  add_custom_target(piclink_texts ALL DEPENDS ${packaged_texts})
endif()

set(CPACK_PACKAGE_NAME piclink)
set(CPACK_PACKAGE_VENDOR "The piclink developers")
set(CPACK_PACKAGE_CONTACT "${PICLINK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "upload images to an image host and print their links")
# The long description, in lines that fit the Debian control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A console program that uploads image files to an image-hosting service over"
  "HTTP or HTTPS and prints, for each file, the link the service returns, or a"
  "line beginning with Error that says why that upload failed."
  "."
  "It verifies certificates against the system's trust store, works through"
  "proxies, takes international host names, and shows a progress meter on a"
  "terminal. Replies are size-limited and escaped before they reach the"
  "terminal, and the API key never appears in its output.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
if(PICLINK_DEBIAN_PACKAGE)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION web)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  if(PICLINK_FULLY_STATIC)
    # The static program (the arm64 package's) needs no other package; it is static on
    # purpose, which lintian is told.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    endif()
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The symbols alone would allow any libcurl; piclink needs 7.87's options.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.87)")
  endif()
elseif(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME piclink-${PROJECT_VERSION}-windows-x64)
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR} system)
  set(CPACK_PACKAGE_FILE_NAME piclink-${PROJECT_VERSION}-${system})
endif()

# The .rpm's settings: the install tree under /usr (CPack's prefix for RPM), the binary as
# built (rpmbuild neither strips it nor links it by build ID, and makes no debuginfo
# package), only the requirements rpmbuild finds in it, and the same bytes from every build:
# the time stamps are the newest changelog entry's, the build host a fixed name.
if(CPACK_GENERATOR STREQUAL "TGZ" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_RELEASE 1)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP Applications/Internet)
  set(CPACK_PACKAGE_RELOCATABLE OFF)
  set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
  # RPM wants a capitalised summary and blank lines between paragraphs.
  string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 rpm_first)
  string(TOUPPER "${rpm_first}" rpm_first)
  string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 rpm_rest)
  set(CPACK_RPM_PACKAGE_SUMMARY "${rpm_first}${rpm_rest}")
  string(REPLACE "\n.\n" "\n\n" CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  # Folders as the usual umask makes them, whatever the builder's; the man page's belong to
  # the system.
  set(CPACK_RPM_DEFAULT_DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/${CMAKE_INSTALL_MANDIR} /usr/${CMAKE_INSTALL_MANDIR}/man1)
  # Everything under share/doc is documentation already; the licence and notices are more.
  set(CPACK_RPM_USER_FILELIST
    "%license /usr/${CMAKE_INSTALL_DOCDIR}/LICENSE"
    "%license /usr/${CMAKE_INSTALL_DOCDIR}/THIRD-PARTY-NOTICES")
  string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
    "%define __spec_install_post %{nil}"
    "%define debug_package %{nil}"
    "%define _build_id_links none"
    "%define _buildhost reproducible"
    "%define source_date_epoch_from_changelog 1"
    "%define use_source_date_epoch_as_buildtime 1"
    "%define clamp_mtime_to_source_date_epoch 1"
    "%define _binary_payload w6.xzdio"
    "%define packager ${PICLINK_MAINTAINER}")
  # The changelog: one entry per release of CHANGELOG.md ("## 1.1.0 — 2026-12-15").
  file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md releases ENCODING UTF-8
    REGEX "^## [0-9]+\\.[0-9]+\\.[0-9]+ .* [0-9]+-[0-9]+-[0-9]+$")
  set(week_days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(entries "")
  foreach(release IN LISTS releases)
    string(REGEX MATCH "^## ([0-9.]+) .* 0*([0-9]+)-0*([0-9]+)-0*([0-9]+)$" _ "${release}")
    set(release_version ${CMAKE_MATCH_1})
    set(release_year ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_2})
    set(day ${CMAKE_MATCH_4})
    math(EXPR month "${CMAKE_MATCH_3} - 1")
    list(GET months ${month} month_name)
    list(GET month_offsets ${month} offset)
    # Sakamoto's rule for the day of the week (0 is Sunday).
    if(month LESS 2)
      math(EXPR year "${year} - 1")
    endif()
    math(EXPR week_day
      "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
    list(GET week_days ${week_day} week_day)
    string(APPEND entries "* ${week_day} ${month_name} ${day} ${release_year} "
      "${PICLINK_MAINTAINER} - ${release_version}-1\n"
      "- piclink ${release_version}; its changes are in "
      "/usr/${CMAKE_INSTALL_DOCDIR}/CHANGELOG.md.\n\n")
  endforeach()
  string(STRIP "${entries}" entries)
  file(WRITE ${PROJECT_BINARY_DIR}/rpm-changelog "${entries}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm-changelog)
endif()

include(CPack)
