# Fails when vector code outside the dispatch layer (src/platform) picks its
# own instruction set: a source under src/ that builds a function for a set
# (gnu::target) and either uses the set's raw intrinsics or register types
# (_mm*, __m128, __m256, __m512), which belong in src/platform, or registers
# no kernel with the dispatch layer (platform::Kernel or registerKernel). A
# unit that holds only one set's versions (a name ending in Avx2 or Avx512)
# passes where a source beside it registers them.
#
#   cmake -DSOURCE_DIR=<checkout> -P cmake/CheckKernels.cmake
cmake_minimum_required(VERSION 3.25)

set(src ${SOURCE_DIR}/src)
set(faults "")

file(GLOB_RECURSE sources RELATIVE ${src} ${src}/*.h ${src}/*.hpp ${src}/*.cpp ${src}/*.c ${src}/*.inc)
list(FILTER sources EXCLUDE REGEX "^platform/")

set(target_pattern "gnu::target|__attribute__[ \t]*\\(\\([ \t]*target")
set(raw_pattern "_mm(256|512)?_[a-z0-9_]+[ \t]*\\(|__m(128|256|512)[id]?|__mmask(8|16|32|64)")
set(register_pattern "platform::Kernel|registerKernel")

# Whether a source registers a kernel, by path.
function(registers source out)
  file(STRINGS ${src}/${source} lines REGEX "${register_pattern}")
  if(lines)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

foreach(source IN LISTS sources)
  file(STRINGS ${src}/${source} targets REGEX "${target_pattern}")
  if(NOT targets)
    continue()
  endif()
  file(STRINGS ${src}/${source} raw REGEX "${raw_pattern}")
  if(raw)
    list(GET raw 0 first)
    string(STRIP "${first}" first)
    string(APPEND faults "  ${source} uses raw intrinsics or register types: ${first}\n")
    continue()
  endif()
  registers(${source} own)
  if(own)
    continue()
  endif()
  get_filename_component(dir ${source} DIRECTORY)
  get_filename_component(stem ${source} NAME_WE)
  set(sibling FALSE)
  if(stem MATCHES "(Avx2|Avx512)$")
    file(GLOB neighbours RELATIVE ${src} ${src}/${dir}/*.cpp ${src}/${dir}/*.h)
    foreach(neighbour IN LISTS neighbours)
      if(NOT neighbour STREQUAL source)
        registers(${neighbour} sibling)
        if(sibling)
          break()
        endif()
      endif()
    endforeach()
  endif()
  if(NOT sibling)
    string(APPEND faults "  ${source} builds for a set (gnu::target) but registers no kernel\n")
  endif()
endforeach()

if(NOT faults STREQUAL "")
  message(FATAL_ERROR "Vector code outside the dispatch layer:\n${faults}")
endif()
list(LENGTH sources checked)
message(STATUS "${checked} sources: every per-set function is a dispatch-layer kernel")
