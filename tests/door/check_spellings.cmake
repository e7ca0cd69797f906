cmake_minimum_required(VERSION 3.25)
# The include check against probes: each probe includes a header a room may
# not see by some spelling; it must either not find it or have the check
# name it. Each control includes only the public windows.h, which the check
# must pass.
#   PROBES    probe=header pairs: the probe target and the header it reaches
#   CONTROLS  probe targets
#   DATABASE, SOURCE_DIR, BUILD_DIR, OPEN_DIRS, SYSTEM_DIRS, CLOSED_DIRS
include(${CMAKE_CURRENT_LIST_DIR}/includes.cmake)

door_read_database(${DATABASE})

set(faults "")
foreach(control IN LISTS CONTROLS)
  door_entry_of_target(${control} index)
  if(index EQUAL -1)
    string(APPEND faults "${control} is not in the compile database\n")
    continue()
  endif()
  door_included_headers(${index} headers complaint)
  door_misplaced_headers(${control} "${headers}" misplaced)
  if(complaint)
    string(APPEND faults "${control}: the compiler could not list its headers:\n${complaint}\n")
  elseif(NOT headers)
    string(APPEND faults "${control}: the compiler listed no header\n")
  elseif(misplaced)
    string(APPEND faults "${control}: the public header is taken for a closed one:\n${misplaced}")
  endif()
endforeach()

set(caught 0)
set(missing 0)
foreach(pair IN LISTS PROBES)
  string(REGEX REPLACE "=.*" "" probe "${pair}")
  string(REGEX REPLACE "^[^=]*=" "" header "${pair}")
  file(REAL_PATH ${header} header)
  cmake_path(GET header FILENAME header_name)
  string(REGEX REPLACE "([.+])" "\\\\\\1" header_name_pattern "${header_name}")
  door_entry_of_target(${probe} index)
  if(index EQUAL -1)
    string(APPEND faults "${probe} is not in the compile database\n")
    continue()
  endif()
  door_included_headers(${index} headers complaint)
  door_misplaced_headers(${probe} "${headers}" misplaced)
  string(FIND "${misplaced}" "includes ${header}," named)
  if(complaint)
    # GCC's words, then Clang's.
    if(complaint MATCHES "${header_name_pattern}(: No such file or directory|' file not found)")
      math(EXPR missing "${missing} + 1")
    else()
      string(APPEND faults "${probe}: failed, but not for want of ${header_name}:\n${complaint}\n")
    endif()
  elseif(named EQUAL -1)
    string(APPEND faults "${probe}: a program room reaches ${header} unnoticed\n")
  else()
    math(EXPR caught "${caught} + 1")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "${caught} spellings reached a closed header and the check named it; "
               "${missing} found nothing")
