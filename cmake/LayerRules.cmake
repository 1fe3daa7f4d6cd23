# Each library's face. A layer's headers are reached as "<folder>/header.hpp" through an
# include folder of its own in the build tree, which holds nothing but a link to the
# layer: a target sees the layers it links and no other, so a file that includes a layer
# its target does not link fails to compile.
#
# tort_layer(<target> <folder>)
function(tort_layer target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()

# Each library's public face, checked when the build is configured: a file of a layer
# includes headers of its own layer and of the layers its target links, never another
# layer's detail/ headers. Extra headers a layer may include without linking their
# library (header-only parts, or the one header of a front door another drives) are
# named explicitly.
#
# tort_check_layer(<target> <folder> [HEADERS <layer/header.hpp>...])
set(TORT_LAYER_FOLDERS platform common image formats distance analysis tortuosity settings measure app mpi python tools
    CACHE INTERNAL "")

function(tort_check_layer target folder)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  set(allowed ${folder})
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(link IN LISTS links)
    if(link MATCHES "^tort_(.+)$")
      list(APPEND allowed ${CMAKE_MATCH_1})
    endif()
  endforeach()
  file(GLOB_RECURSE files ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.hpp)
  set(faults "")
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" header "${line}")
      string(REGEX REPLACE "/.*$" "" layer "${header}")
      if(NOT layer IN_LIST TORT_LAYER_FOLDERS OR header IN_LIST ARG_HEADERS)
        continue()
      endif()
      file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${file})
      if(NOT layer IN_LIST allowed)
        list(APPEND faults "${where} includes ${header}, but ${target} does not link ${layer}")
      elseif(header MATCHES "/detail/" AND NOT layer STREQUAL folder)
        list(APPEND faults "${where} includes ${header}, an internal header of ${layer}")
      endif()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Layer rules broken:\n  ${text}")
  endif()
endfunction()
