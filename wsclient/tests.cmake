# The web-service client's tests: the platform-free rules natively and under Wine; the
# Windows objects (control kit, Ferrow, the toolkit stand-in) in-process under Wine; and
# end to end with pytest: a fake claim service, a second SOAP server, cscript driving
# Ferrow, a stand-in agent window and the control channel, and the real agent.
korvan_test(wsclient_rules_tests
  SOURCES tests/core/stores_test.cpp tests/core/error_table_test.cpp tests/core/request_header_test.cpp
          tests/core/failure_rules_test.cpp tests/core/request_body_test.cpp tests/core/response_records_test.cpp
          tests/core/settings_log_test.cpp tests/core/agent_text_test.cpp tests/core/http_message_test.cpp
          tests/core/envelope_writer_test.cpp
  LIBS GondaletCore KorvanAgentText SoapToolkitCore)
# The expected texts are Korean in code page 949, as the library's.
target_compile_options(wsclient_rules_tests PRIVATE -finput-charset=UTF-8 -fexec-charset=CP949)

if(NOT KORVAN_WIN32)
  return()
endif()

# A host program of Gondalet.dll for the end-to-end tests.
add_executable(gondalet_driver tests/tools/gondalet_driver.cpp)
target_link_libraries(gondalet_driver PRIVATE user32)
# A window titled "TracePlus" that prints the trace it receives.
add_executable(trace_viewer tests/tools/trace_viewer.cpp)
target_link_libraries(trace_viewer PRIVATE user32)
add_dependencies(gondalet_driver Gondalet SoapToolkit30 Ferrow)

# The control kit's OLE control as containers use it, and its module count, in-process.
korvan_test(olekit_tests SOURCES tests/olekit/ole_control_test.cpp tests/olekit/module_test.cpp LIBS KorvanOleKit)

# Ferrow.ocx loaded by a host thread: what its module start and end do to the thread's COM.
korvan_test(ferrow_module_tests SOURCES tests/ferrow/ferrow_module_test.cpp LIBS ole32 RESOURCE_LOCK agent_desktop)
add_dependencies(ferrow_module_tests Ferrow Gondalet)

# The export tables as hosts see them, in this build and in the 32-bit one: Gondalet's
# names at their ordinals, the COM servers' four entries.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(wsclient_win32_bin ${CMAKE_BINARY_DIR}/bin)
else()
  set(wsclient_win32_bin ${CMAKE_BINARY_DIR}/../win32/bin)
endif()
foreach(objdump_and_file "${CMAKE_OBJDUMP}|$<TARGET_FILE:Gondalet>|" "i686-w64-mingw32-objdump|${wsclient_win32_bin}/Gondalet.dll|win32_")
  string(REPLACE "|" ";" parts "${objdump_and_file}")
  list(GET parts 0 objdump)
  list(GET parts 1 file)
  list(GET parts 2 prefix)
  add_test(NAME Gondalet.${prefix}exports
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${objdump} -DFILE=${file} -DDEF=${CMAKE_CURRENT_SOURCE_DIR}/Gondalet/Gondalet.def
            -P ${CMAKE_SOURCE_DIR}/codec/check_exports.cmake)
endforeach()
foreach(module_and_def Ferrow|Ferrow/Ferrow.def SoapToolkit30|soaptoolkit/SoapToolkit30.def)
  string(REPLACE "|" ";" parts "${module_and_def}")
  list(GET parts 0 module)
  list(GET parts 1 def)
  add_test(NAME ${module}.exports
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDEF=${CMAKE_CURRENT_SOURCE_DIR}/${def}
            "-DFILES=$<TARGET_FILE:${module}>|${wsclient_win32_bin}/$<TARGET_FILE_NAME:${module}>"
            -P ${CMAKE_SOURCE_DIR}/screenlock/tests/check_exports.cmake)
endforeach()

# End to end under Wine: the fake claim service, the trace viewer, the agent link and the
# real agent, Ferrow from cscript.
korvan_pytest(wsclient_e2e wsclient/tests/e2e TIMEOUT 900)
