# Fails when a layer uses a layer above it: a source under src/ that includes
# a header of a higher layer, or a library that links a higher layer's
# library (the links come from LINKS, written at configure time by
# lumora_write_layer_links). The layers and what each may use are in
# cmake/LumoraLayers.cmake.
#
#   cmake -DSOURCE_DIR=<checkout> -DLINKS=<build>/layer_links.txt -P cmake/CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/LumoraLayers.cmake)

set(src ${SOURCE_DIR}/src)
lumora_fxlib_folders(${src} fxlib_folders)
set(faults "")

file(GLOB_RECURSE sources RELATIVE ${src} ${src}/*.h ${src}/*.hpp ${src}/*.cpp ${src}/*.c ${src}/*.inc)
foreach(source IN LISTS sources)
  lumora_layer_of("${source}" "${fxlib_folders}" layer)
  if(layer STREQUAL "")
    continue()
  endif()
  file(STRINGS ${src}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" header "${line}")
    # A header beside the source, or any other without a folder, is its own
    # layer's.
    if(NOT header MATCHES "/")
      continue()
    endif()
    lumora_layer_of("${header}" "${fxlib_folders}" used)
    if(NOT used STREQUAL "" AND NOT used IN_LIST lumora_layer_uses_${layer})
      string(APPEND faults "  ${source} (${layer}) includes ${header} (${used})\n")
    endif()
  endforeach()
endforeach()

file(STRINGS ${LINKS} links)
foreach(link IN LISTS links)
  separate_arguments(fields UNIX_COMMAND "${link}")
  list(GET fields 0 target)
  list(GET fields 1 layer)
  list(GET fields 2 linked)
  list(GET fields 3 used)
  if(NOT used IN_LIST lumora_layer_uses_${layer})
    string(APPEND faults "  library ${target} (${layer}) links ${linked} (${used})\n")
  endif()
endforeach()

list(LENGTH sources checked)
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "A layer uses a layer above it:\n${faults}")
endif()
message(STATUS "${checked} sources and every library link point down")
