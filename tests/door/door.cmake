# The door between the program and the layer, for the build and its tests:
# which libraries are the program's rooms, and the command that asks the
# compiler what their sources include (check_includes.cmake).

# The program's rooms that compile sources (pelmar_ids, the shared ids
# header, compiles nothing of its own).
set(door_rooms pelmar_globals pelmar_settings pelmar_sampling pelmar_chart pelmar_dialogs
               pelmar_resources pelmar_app)

# The sources a room compiles, as absolute paths.
function(door_room_sources room out_var)
  get_target_property(sources ${room} SOURCES)
  get_target_property(room_dir ${room} SOURCE_DIR)
  set(absolute_sources)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(c|cc|cpp|cxx)$")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${room_dir} NORMALIZE)
      list(APPEND absolute_sources ${source})
    endif()
  endforeach()
  set(${out_var} ${absolute_sources} PARENT_SCOPE)
endfunction()

# The arguments every include check takes: the trees, the folders a room may
# include from (the rooms and platform_api's), the compiler's own folders,
# and Qt's among them. Lists are joined with $<SEMICOLON>, so that each is
# one argument of a COMMAND.
function(door_check_arguments out_var)
  set(open_dirs)
  foreach(room ${door_rooms})
    get_target_property(room_dir ${room} SOURCE_DIR)
    list(APPEND open_dirs ${room_dir})
  endforeach()
  get_target_property(api_dirs platform_api INTERFACE_INCLUDE_DIRECTORIES)
  list(APPEND open_dirs ${api_dirs})
  set(closed_dirs)
  if(TARGET Qt6::Core)
    get_target_property(closed_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  endif()
  list(JOIN open_dirs "$<SEMICOLON>" open_dirs)
  list(JOIN closed_dirs "$<SEMICOLON>" closed_dirs)
  list(JOIN CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES "$<SEMICOLON>" system_dirs)
  set(${out_var}
      -DDATABASE=${CMAKE_BINARY_DIR}/compile_commands.json -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DBUILD_DIR=${CMAKE_BINARY_DIR} "-DOPEN_DIRS=${open_dirs}" "-DSYSTEM_DIRS=${system_dirs}"
      "-DCLOSED_DIRS=${closed_dirs}"
      PARENT_SCOPE)
endfunction()

# Whether this build can ask the compiler: a compile database (Makefile and
# Ninja generators write one) and a compiler that lists headers with -M.
function(door_can_check out_var)
  if(CMAKE_EXPORT_COMPILE_COMMANDS AND CMAKE_GENERATOR MATCHES "Makefiles|Ninja"
     AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(${out_var} TRUE PARENT_SCOPE)
  else()
    set(${out_var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The door held by the build: before a room's library is built, the compiler
# lists, with the flags the build compiles it with, every header each of its
# sources includes; one the room may not see stops the build. The check runs
# again when a source, a header it read, the flags or the check change.
function(door_hold_rooms)
  door_can_check(can_check)
  if(NOT can_check)
    message(STATUS "The build cannot list a room's headers here; tests/door checks the door")
    return()
  endif()
  door_check_arguments(arguments)
  set(scripts ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_includes.cmake
              ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/includes.cmake)
  foreach(room ${door_rooms})
    door_room_sources(${room} sources)
    list(JOIN sources "$<SEMICOLON>" files)
    set(stamp ${CMAKE_BINARY_DIR}/door/${room}.checked)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} ${arguments} "-DFILES=${files}" -DSTAMP=${stamp}
              -DDEPFILE=${stamp}.d -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_includes.cmake
      DEPENDS ${sources} ${scripts} ${CMAKE_BINARY_DIR}/compile_commands.json
      DEPFILE ${stamp}.d
      COMMENT "Checking what ${room} includes"
      VERBATIM)
    add_custom_target(door_${room} DEPENDS ${stamp})
    add_dependencies(${room} door_${room})
  endforeach()
endfunction()
