cmake_minimum_required(VERSION 3.25)
# Every header the given source files include lies in the program's rooms,
# in platform/include or among the system's own headers.
#   DATABASE  the compile database
#   FILES     the source files
#   SOURCE_DIR, BUILD_DIR, OPEN_DIRS, SYSTEM_DIRS, CLOSED_DIRS (includes.cmake)
#   STAMP     (for the build) written when every file passes, with DEPFILE
#   DEPFILE   naming every file read, so that a changed header checks again
include(${CMAKE_CURRENT_LIST_DIR}/includes.cmake)

if(STAMP)
  file(REMOVE ${STAMP})
endif()
door_read_database(${DATABASE})

set(faults "")
set(read)
if(NOT FILES)
  string(APPEND faults "no source file to check\n")
endif()
foreach(file IN LISTS FILES)
  door_entry_of_file(${file} index)
  if(index EQUAL -1)
    string(APPEND faults "${file} is not in the compile database\n")
    continue()
  endif()
  door_included_headers(${index} headers complaint)
  if(complaint)
    string(APPEND faults "${file}: the compiler could not list its headers:\n${complaint}\n")
    continue()
  endif()
  door_misplaced_headers(${file} "${headers}" misplaced)
  string(APPEND faults "${misplaced}")
  list(APPEND read ${file} ${headers})
endforeach()

if(faults)
  message(FATAL_ERROR "A program room includes a header it may not see:\n${faults}")
endif()

if(STAMP)
  list(REMOVE_DUPLICATES read)
  set(rule "${STAMP}:")
  foreach(path IN LISTS read)
    string(REPLACE " " "\\ " path "${path}")
    string(APPEND rule " \\\n  ${path}")
  endforeach()
  file(WRITE ${DEPFILE} "${rule}\n")
  file(TOUCH ${STAMP})
else()
  list(LENGTH FILES count)
  message(STATUS "the ${count} sources of the program's rooms include nothing behind the door")
endif()
