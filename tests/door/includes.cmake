# What a source file includes, asked of the compiler with the flags the
# build compiles it with (the compile database), and which of those headers
# a program room may not include. Whatever the include's spelling (relative,
# with ./ or ../ segments, absolute, through a link), the compiler names the
# file it opened and that file's real path decides. For cmake -P scripts.
#
# The script's caller sets:
#   SOURCE_DIR   the source tree
#   BUILD_DIR    the build tree
#   OPEN_DIRS    where a room may include from: the rooms and platform/include
#   SYSTEM_DIRS  the compiler's own include folders
#   CLOSED_DIRS  folders among the system's that are not the system's own (Qt)

# Reads the compile database into the caller's door_database (its text),
# door_database_files and door_database_objects (each entry's source file and
# the object it compiles to, by the entry's index).
function(door_read_database path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "there is no compile database at ${path}")
  endif()
  file(READ "${path}" database)
  string(JSON count LENGTH "${database}")
  set(files)
  set(objects)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON entry GET "${database}" ${index})
      string(JSON file GET "${entry}" file)
      string(JSON command GET "${entry}" command)
      string(REGEX MATCH " -o +([^ ]+)" object " ${command}")
      list(APPEND files "${file}")
      list(APPEND objects "${CMAKE_MATCH_1}")
    endforeach()
  endif()
  set(door_database "${database}" PARENT_SCOPE)
  set(door_database_files "${files}" PARENT_SCOPE)
  set(door_database_objects "${objects}" PARENT_SCOPE)
endfunction()

# The index of the entry that compiles file; -1 when there is none.
function(door_entry_of_file file out_index)
  file(REAL_PATH "${file}" wanted)
  set(found -1)
  set(index 0)
  foreach(entry_file IN LISTS door_database_files)
    file(REAL_PATH "${entry_file}" real)
    if(real STREQUAL wanted)
      set(found ${index})
      break()
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out_index} ${found} PARENT_SCOPE)
endfunction()

# The index of the entry that compiles an object of target; -1 when there
# is none.
function(door_entry_of_target target out_index)
  set(found -1)
  set(index 0)
  foreach(object IN LISTS door_database_objects)
    if(object MATCHES "(^|/)CMakeFiles/${target}\\.dir/")
      set(found ${index})
      break()
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out_index} ${found} PARENT_SCOPE)
endfunction()

# The headers the entry's file includes, directly or not, by their real
# paths (out_headers); the compiler's complaint when it could not list them
# (out_error, empty otherwise). The entry's own command runs with its output,
# its dependency file and its -c taken away, and -M asked instead.
function(door_included_headers index out_headers out_error)
  string(JSON entry GET "${door_database}" ${index})
  string(JSON directory GET "${entry}" directory)
  string(JSON file GET "${entry}" file)
  string(JSON command GET "${entry}" command)
  separate_arguments(arguments UNIX_COMMAND "${command}")

  set(kept)
  set(drop_next FALSE)
  foreach(argument IN LISTS arguments)
    if(drop_next)
      set(drop_next FALSE)
    elseif(argument MATCHES "^-(o|MF|MT|MQ)$")
      set(drop_next TRUE)
    elseif(NOT (argument MATCHES "^-(c|MD|MMD|MP)$" OR argument MATCHES "^-(MF|MT|MQ)."
                OR argument STREQUAL file))
      list(APPEND kept "${argument}")
    endif()
  endforeach()

  execute_process(COMMAND ${kept} -M "${file}" WORKING_DIRECTORY "${directory}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE rule ERROR_VARIABLE complaint)
  set(headers)
  if(result EQUAL 0)
    # "object: source header header \" over lines; a blank inside a path
    # is written "\ ".
    string(REPLACE "\\\n" " " rule "${rule}")
    string(REPLACE "\\ " "<blank>" rule "${rule}")
    string(REGEX REPLACE "^[^:]*:" "" rule "${rule}")
    string(REGEX MATCHALL "[^ \t\r\n]+" paths "${rule}")
    file(REAL_PATH "${file}" real_file BASE_DIRECTORY "${directory}")
    foreach(path IN LISTS paths)
      string(REPLACE "<blank>" " " path "${path}")
      file(REAL_PATH "${path}" real BASE_DIRECTORY "${directory}")
      if(NOT real STREQUAL real_file)
        list(APPEND headers "${real}")
      endif()
    endforeach()
    set(complaint "")
  elseif(complaint STREQUAL "")
    set(complaint "the compiler ended with ${result}")
  endif()
  set(${out_headers} "${headers}" PARENT_SCOPE)
  set(${out_error} "${complaint}" PARENT_SCOPE)
endfunction()

function(door_under path dirs out_var)
  set(inside FALSE)
  foreach(dir IN LISTS dirs)
    file(REAL_PATH "${dir}" real_dir)
    cmake_path(IS_PREFIX real_dir "${path}" NORMALIZE prefix)
    if(prefix)
      set(inside TRUE)
      break()
    endif()
  endforeach()
  set(${out_var} ${inside} PARENT_SCOPE)
endfunction()

# One line for each header a program room may not include (out_faults):
# inside the source or build tree, only the rooms and platform/include are
# open; outside them, only the compiler's own folders, Qt's excepted.
function(door_misplaced_headers file headers out_faults)
  set(faults "")
  foreach(header IN LISTS headers)
    door_under("${header}" "${OPEN_DIRS}" open)
    if(open)
      continue()
    endif()
    door_under("${header}" "${SOURCE_DIR}/platform" layer)
    door_under("${header}" "${SOURCE_DIR};${BUILD_DIR}" tree)
    door_under("${header}" "${CLOSED_DIRS}" closed)
    door_under("${header}" "${SYSTEM_DIRS}" system)
    if(layer)
      set(where "behind the door (the layer's, not platform/include)")
    elseif(tree)
      set(where "outside the program's rooms and platform/include")
    elseif(closed)
      set(where "in Qt, which the program does not use")
    elseif(system)
      continue()
    else()
      set(where "outside the system's own headers")
    endif()
    string(APPEND faults "${file} includes ${header}, ${where}\n")
  endforeach()
  set(${out_faults} "${faults}" PARENT_SCOPE)
endfunction()
