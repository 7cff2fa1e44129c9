# The folders of src/, each a layer and a static library piclink_<folder>, and the rule that
# keeps them layered: a layer's headers are reachable only from the layers that link it.
#
# Each layer's folder is staged as <build>/layers/<folder>/<folder>, a link back to the
# source, and that staging directory is the layer's only include directory. A file includes
# "http/transfer.hpp" and finds it only when its own target links piclink_http, directly or
# through a layer it links; an include from a layer above fails to compile. Where the file
# system cannot make the link (Windows without the right to), every layer falls back to
# including from src/ itself, which builds the same program without the check.

# piclink_layer(<folder> SOURCES <file>... [LINKS <target>...] [PRIVATE_LINKS <target>...])
# Defines piclink_<folder> in the calling src/<folder>/CMakeLists.txt from its SOURCES, which
# links LINKS publicly (the layers below it whose headers its own headers use or whose code
# it calls) and PRIVATE_LINKS privately.
function(piclink_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCES;LINKS;PRIVATE_LINKS")
  set(target piclink_${folder})
  # The layers are defined lowest first (src/CMakeLists.txt): one that links a layer not
  # yet defined is linking upwards, or in a circle.
  get_property(defined GLOBAL PROPERTY piclink_layers)
  foreach(linked IN LISTS layer_LINKS layer_PRIVATE_LINKS)
    string(REGEX REPLACE "^piclink_" "" linked_folder "${linked}")
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${linked_folder} AND NOT linked_folder IN_LIST defined)
      message(FATAL_ERROR "${target} links ${linked}, which is not below it")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY piclink_layers ${folder})
  add_library(${target} STATIC ${layer_SOURCES})
  set(stage ${PROJECT_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${stage})
  if(NOT EXISTS ${stage}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${stage}/${folder} SYMBOLIC RESULT linked)
  else()
    set(linked 0)
  endif()
  if(linked STREQUAL "0")
    target_include_directories(${target} PUBLIC ${stage})
  else()
    message(STATUS "cannot link ${stage}/${folder} (${linked}): layers include from src/")
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  endif()
  target_link_libraries(${target}
    PUBLIC ${layer_LINKS} piclink_sanitizers
    PRIVATE ${layer_PRIVATE_LINKS} piclink_warnings)
endfunction()
