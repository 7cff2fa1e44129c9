# The folders of src/, each a layer and a static library piclink_<folder>, and the rule that
# keeps them layered: a layer's headers are reachable only from the layers that link it.
#
# Each layer's folder is staged as <build>/layers/<folder>/<folder>, a link back to the
# source, and that staging directory is the layer's only include directory. A file includes
# "http/transfer.hpp" and finds it only when its own target links piclink_http, directly or
# through a layer it links; an include from a layer above fails to compile. Where the file
# system cannot make the link (Windows without the right to), every layer falls back to
# including from src/ itself, which builds the same program without the check.

# piclink_layer(<folder> [SOURCES <file>...] [LINKS <target>...] [PRIVATE_LINKS <target>...])
# Defines piclink_<folder> in the calling src/<folder>/CMakeLists.txt from its SOURCES, which
# links LINKS publicly (the layers below it whose headers its own headers use or whose code
# it calls) and PRIVATE_LINKS privately. A layer without SOURCES is its headers alone: an
# interface library, which hands its include directory and LINKS on.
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
  if(layer_SOURCES)
    add_library(${target} STATIC ${layer_SOURCES})
    set(public PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(public INTERFACE)
  endif()
  set(stage ${PROJECT_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${stage})
  if(NOT EXISTS ${stage}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${stage}/${folder} SYMBOLIC RESULT linked)
  else()
    set(linked 0)
  endif()
  if(linked STREQUAL "0")
    target_include_directories(${target} ${public} ${stage})
  else()
    message(STATUS "cannot link ${stage}/${folder} (${linked}): layers include from src/")
    target_include_directories(${target} ${public} ${PROJECT_SOURCE_DIR}/src)
  endif()
  if(layer_SOURCES)
    target_link_libraries(${target}
      PUBLIC ${layer_LINKS} piclink_sanitizers
      PRIVATE ${layer_PRIVATE_LINKS} piclink_warnings)
  else()
    target_link_libraries(${target} INTERFACE ${layer_LINKS})
  endif()
endfunction()

# piclink_without_libcurl(<target>...)
# Fails configuring when any target named links libcurl, directly or through anything it
# links: what stands above the transport seam is built, tested and fuzzed without it.
function(piclink_without_libcurl)
  foreach(target IN LISTS ARGN)
    set(pending ${target})
    set(seen "")
    while(pending)
      list(POP_FRONT pending item)
      if(item IN_LIST seen OR NOT TARGET ${item})
        continue()
      endif()
      list(APPEND seen ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(item STREQUAL "CURL::libcurl" OR aliased STREQUAL "CURL::libcurl")
        message(FATAL_ERROR "${target} links libcurl, which only piclink_http may")
      endif()
      get_target_property(type ${item} TYPE)
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${item} LINK_LIBRARIES)
      endif()
      get_target_property(interface_links ${item} INTERFACE_LINK_LIBRARIES)
      foreach(link IN LISTS links interface_links)
        # A private link of a static library shows in its interface as $<LINK_ONLY:x>.
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" link "${link}")
        if(link AND NOT link MATCHES "NOTFOUND$" AND NOT link MATCHES "^\\$<")
          list(APPEND pending ${link})
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()
