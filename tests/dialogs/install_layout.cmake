# Installs the build into a fresh folder and checks that the program, its
# desktop entry and its icon land where the freedesktop conventions put them.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_layout.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(expected
  bin/pelmar
  share/applications/pelmar.desktop
  share/icons/hicolor/32x32/apps/pelmar.xpm)
foreach(file ${expected})
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

execute_process(COMMAND test -x "${PREFIX}/bin/pelmar" RESULT_VARIABLE notExecutable)
if(NOT notExecutable EQUAL 0)
  message(FATAL_ERROR "bin/pelmar is not executable")
endif()

# The entry names the program and the icon by the names they were installed
# under.
file(STRINGS "${PREFIX}/share/applications/pelmar.desktop" entry)
foreach(line "Exec=pelmar" "Icon=pelmar" "Type=Application")
  list(FIND entry "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${PREFIX}/share/applications/pelmar.desktop"
                  RESULT_VARIABLE invalid OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(NOT invalid EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate:\n${report}")
  endif()
endif()

file(REMOVE_RECURSE "${PREFIX}")
