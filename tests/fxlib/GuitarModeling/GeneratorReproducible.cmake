# Runs GENERATOR twice with PYTHON into WORK and fails unless both outputs
# and COMMITTED are byte for byte the same.
cmake_minimum_required(VERSION 3.20)
file(MAKE_DIRECTORY ${WORK})
foreach(run IN ITEMS first second)
  execute_process(COMMAND ${PYTHON} ${GENERATOR} --output ${WORK}/${run}.cpp
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "generator run ${run} failed (${result}):\n${output}${error}")
  endif()
endforeach()
foreach(other IN ITEMS ${WORK}/second.cpp ${COMMITTED})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/first.cpp ${other} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${WORK}/first.cpp and ${other} differ")
  endif()
endforeach()
message(STATUS "two generator runs and the committed tables agree")
