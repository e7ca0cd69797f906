# Stops the build when one of FILES includes a header whose name matches
# FORBIDDEN (a regular expression over the spelling between the quotes or
# brackets); REASON says why. Writes STAMP when none does.
#   cmake -DFILES=a;b -DFORBIDDEN=regex -DREASON=text -DSTAMP=file -P forbidden_includes.cmake
set(faults "")
foreach(file ${FILES})
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
    if(header MATCHES "${FORBIDDEN}")
      string(APPEND faults "  ${file}: #include ${header}\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${REASON}:\n${faults}")
endif()
file(WRITE ${STAMP} "")
