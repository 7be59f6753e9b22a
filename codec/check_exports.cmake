# cmake -DOBJDUMP=... -DFILE=<dll> -DDEF=<def> -P check_exports.cmake
# Fails unless the DLL's export table holds exactly the .def's names at their ordinals.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/export_table.cmake)
korvan_read_exports(${OBJDUMP} ${FILE} exported)

file(STRINGS ${DEF} lines REGEX "@[0-9]+")
set(expected "")
foreach(line ${lines})
  string(REGEX MATCH "^[ \t]*([A-Za-z_0-9]+)[ \t]+@([0-9]+)" _ "${line}")
  list(APPEND expected "${CMAKE_MATCH_2}=${CMAKE_MATCH_1}")
endforeach()

list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports of ${FILE}:\n  found    ${exported}\n  expected ${expected}")
endif()
message(STATUS "exports of ${FILE} match ${DEF}: ${exported}")
