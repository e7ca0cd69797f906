cmake_minimum_required(VERSION 3.25)
# Configures the source tree into a folder of its own with cmake --graphviz
# and checks the link graph:
#   - every target the door needs is there;
#   - a program room depends on other program rooms and platform_api only;
#   - nothing of the layer depends on a program room, and none of its parts
#     but the start-up's main picks a readings backend (linux, fake);
#   - the libraries form no cycle.
#   SOURCE_DIR, WORK_DIR, GENERATOR, ROOMS (the program's libraries)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/CMakeGraphVizOptions.cmake
     "set(GRAPHVIZ_EXTERNAL_LIBS FALSE)\n"
     "set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\n"
     "set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n"
     "set(GRAPHVIZ_IGNORE_TARGETS \"^door_probe_\")\n")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
                        -DPELMAR_BENCH=OFF --graphviz=${WORK_DIR}/graph.dot
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the configure for the graph failed:\n${output}")
endif()
file(STRINGS ${WORK_DIR}/graph.dot lines)

# Targets and their kinds (the node's shape), and the edges "from -> to".
set(libraries)
set(targets)
set(edges)
foreach(line ${lines})
  if(line MATCHES "^ *\"node[0-9]+\" \\[ label = \"([^\"]+)\", shape = ([a-z]+) \\];")
    list(APPEND targets ${CMAKE_MATCH_1})
    if(NOT CMAKE_MATCH_2 STREQUAL "egg")
      list(APPEND libraries ${CMAKE_MATCH_1})
    endif()
  elseif(line MATCHES "^ *\"node[0-9]+\" -> \"node[0-9]+\".*// ([^ ]+) -> ([^ ]+)$")
    list(APPEND edges "${CMAKE_MATCH_1}>${CMAKE_MATCH_2}")
  endif()
endforeach()

set(faults "")
foreach(needed pelmar platform_api platform_readings platform_start platform_main platform_linux
               platform_fake ${ROOMS})
  if(NOT needed IN_LIST targets)
    string(APPEND faults "the target ${needed} is missing\n")
  endif()
endforeach()

foreach(edge ${edges})
  string(REPLACE ">" ";" ends "${edge}")
  list(GET ends 0 from)
  list(GET ends 1 to)
  if(from IN_LIST ROOMS AND NOT (to IN_LIST ROOMS OR to STREQUAL "platform_api"))
    string(APPEND faults "the program room ${from} links ${to}\n")
  endif()
  if(from MATCHES "^platform" AND to IN_LIST ROOMS)
    string(APPEND faults "the layer's ${from} links the program's ${to}\n")
  endif()
  if(from MATCHES "^platform" AND NOT from STREQUAL "platform_main"
     AND to MATCHES "^platform_(linux|fake)$")
    string(APPEND faults "the layer's ${from} picks the readings ${to}\n")
  endif()
endforeach()

# No cycle: take away, again and again, every library that depends on no
# library left; whatever cannot be taken away lies on a cycle or depends on
# one.
set(left ${libraries})
while(left)
  set(removable)
  foreach(node ${left})
    set(depends FALSE)
    foreach(edge ${edges})
      if(edge MATCHES "^${node}>(.+)$")
        if(CMAKE_MATCH_1 IN_LIST left)
          set(depends TRUE)
        endif()
      endif()
    endforeach()
    if(NOT depends)
      list(APPEND removable ${node})
    endif()
  endforeach()
  if(NOT removable)
    string(APPEND faults "these libraries lie on a cycle or depend on one: ${left}\n")
    break()
  endif()
  list(REMOVE_ITEM left ${removable})
endwhile()

if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "the program's rooms stand on platform_api; the layer has no cycle")
