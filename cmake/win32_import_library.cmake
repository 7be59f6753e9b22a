# cmake -DOBJDUMP=<i686 objdump> -DDLLTOOL=<i686 dlltool> -DDEF=<file.def> -DDLL=<x.dll> -DIMPLIB=<libx.dll.a> -P win32_import_library.cmake
# Remakes a 32-bit DLL's import library so that its stdcall exports carry their decorated
# names (_name@bytes), as a WINAPI caller's compiler asks for them; the DLL still exports
# the undecorated names of its .def. The linker's own import library takes the .def's names
# as they stand, so a stdcall caller of it fails to link. An export is stdcall where the
# DLL's function is _name@bytes, not _name: the linker bound the undecorated name to it
# (--enable-stdcall-fixup), leaving only a plain symbol _name at the same address.
execute_process(COMMAND ${OBJDUMP} -t ${DLL} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump -t failed on ${DLL}")
endif()
file(STRINGS ${DEF} lines)
set(out "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)([ \t]+@[0-9]+.*)?$")
    set(name ${CMAKE_MATCH_1})
    set(rest "${CMAKE_MATCH_2}")
    if(NOT symbols MATCHES "\\(ty +20\\)\\(scl +2\\) \\(nx [0-9]+\\) 0x[0-9a-f]+ _${name}\n"
       AND symbols MATCHES "\\(ty +20\\)\\(scl +2\\) \\(nx [0-9]+\\) 0x[0-9a-f]+ _${name}@([0-9]+)\n")
      set(line "    ${name}@${CMAKE_MATCH_1}${rest}")
    endif()
  endif()
  string(APPEND out "${line}\n")
endforeach()
file(WRITE ${IMPLIB}.def "${out}")
get_filename_component(dll_name ${DLL} NAME)
execute_process(COMMAND ${DLLTOOL} -k -d ${IMPLIB}.def -D ${dll_name} -l ${IMPLIB} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dlltool failed on ${IMPLIB}.def")
endif()
