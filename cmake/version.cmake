# The version's one source is project(VERSION). This writes it into the generated header
# piclink_version.hpp (target piclink_version), and stops the configure step when
# vcpkg.json names another version.

file(READ ${PROJECT_SOURCE_DIR}/vcpkg.json piclink_vcpkg_manifest)
string(JSON piclink_vcpkg_version GET "${piclink_vcpkg_manifest}" version)
if(NOT piclink_vcpkg_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "vcpkg.json says version ${piclink_vcpkg_version}, CMakeLists.txt "
    "says ${PROJECT_VERSION}: make them equal")
endif()

configure_file(${PROJECT_SOURCE_DIR}/cmake/version.hpp.in
  ${PROJECT_BINARY_DIR}/generated/piclink_version.hpp @ONLY)
add_library(piclink_version INTERFACE)
target_include_directories(piclink_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
