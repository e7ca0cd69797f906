cmake_minimum_required(VERSION 3.25)
# Builds each probe on its own: the controls must build, every other probe
# must fail because its header is not on the room's include path.
#   BUILD_DIR  the build folder
#   CONTROLS   probe targets that include the layer's public header
#   PROBES     target:header pairs that must not find their header
function(build_probe target result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

set(faults "")
foreach(control ${CONTROLS})
  build_probe(${control} result output)
  if(NOT result EQUAL 0)
    string(APPEND faults "${control}: the public header does not build:\n${output}\n")
  endif()
endforeach()

foreach(pair ${PROBES})
  string(REPLACE ":" ";" fields "${pair}")
  list(GET fields 0 target)
  list(GET fields 1 header)
  build_probe(${target} result output)
  string(REGEX REPLACE "([.+])" "\\\\\\1" header_pattern "${header}")
  if(result EQUAL 0)
    string(APPEND faults "${target}: a program room reaches ${header}\n")
  elseif(NOT output MATCHES "${header_pattern}: No such file or directory")
    string(APPEND faults "${target}: failed, but not for want of ${header}:\n${output}\n")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "${faults}")
endif()


message(STATUS "every program room builds on the public headers and reaches nothing behind them")
