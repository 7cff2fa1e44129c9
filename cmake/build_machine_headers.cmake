# In a cross build, the header-only libraries (nlohmann-json, tl-expected) are the
# build machine's own packages. Their headers are linked alone into the build tree, so the
# cross compiler never searches the build machine's include directory, which holds its C
# library's headers.

set(piclink_staged_headers ${CMAKE_BINARY_DIR}/build-machine-headers)
file(MAKE_DIRECTORY ${piclink_staged_headers})

find_package(nlohmann_json 3.10 REQUIRED NO_CMAKE_FIND_ROOT_PATH PATHS /usr)
find_package(tl-expected REQUIRED NO_CMAKE_FIND_ROOT_PATH PATHS /usr)

# Points target at a staged link to the headers directory it provides.
function(piclink_stage_headers target headers_directory)
  get_target_property(include_directories ${target} INTERFACE_INCLUDE_DIRECTORIES)
  foreach(directory IN LISTS include_directories)
    if(IS_DIRECTORY ${directory}/${headers_directory})
      file(CREATE_LINK ${directory}/${headers_directory}
        ${piclink_staged_headers}/${headers_directory} SYMBOLIC)
      set_target_properties(${target} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${piclink_staged_headers})
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${target} has no ${headers_directory} headers in ${include_directories}")
endfunction()

piclink_stage_headers(nlohmann_json::nlohmann_json nlohmann)
piclink_stage_headers(tl::expected tl)
