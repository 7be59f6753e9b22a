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
