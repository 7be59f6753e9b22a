# cmake -DOBJDUMP=... -DFILE=<exe> -DDLL=<name.dll> -DORDINAL=<n> -P check_ordinal_import.cmake
# Fails unless FILE imports ordinal ORDINAL of DLL without a name.
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${FILE}")
endif()
string(FIND "${dump}" "DLL Name: ${DLL}" at)
if(at LESS 0)
  message(FATAL_ERROR "${FILE} imports nothing from ${DLL}")
endif()
string(SUBSTRING "${dump}" ${at} -1 section)
string(REGEX MATCH "DLL Name: [^\n]+\n[^\n]*\n(([^\n]+\n)*)" _ "${section}")
set(entries "${CMAKE_MATCH_1}")
# objdump lists an ordinal import as "<vma> <ordinal> <none> <none>" (no member name).
if(NOT entries MATCHES "[0-9a-f]+[ \t]+0*${ORDINAL}[ \t]+<none>")
  message(FATAL_ERROR "${FILE} does not import ordinal ${ORDINAL} of ${DLL} by ordinal:\n${entries}")
endif()
message(STATUS "${FILE} imports ${DLL} ordinal ${ORDINAL} by ordinal")
