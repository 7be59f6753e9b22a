if(NOT KORVAN_TESTS)
  return()
endif()

# Unit tests reach the engine's internals through the static engine library.
korvan_test(KorvanSSL_unit_tests
  SOURCES tests/errors_test.cpp tests/bin_lists_test.cpp tests/suites_test.cpp tests/key_schedule_test.cpp
          tests/messages_test.cpp tests/oversized_record_test.cpp tests/spanning_messages_test.cpp
          tests/handshake_layouts_test.cpp tests/crafted_layouts_test.cpp
          tests/support/memory_link.cpp
  LIBS KorvanSSL_engine)
target_include_directories(KorvanSSL_unit_tests PRIVATE src)
target_include_directories(KorvanSSL_unit_tests PRIVATE tests)
korvan_pytest(KorvanSSL_reference_script ssl/tests/test_ssl3_reference.py)
korvan_test(KorvanSSL_flow_tests
  SOURCES tests/handshake_flow_test.cpp tests/error_paths_test.cpp tests/write_failure_test.cpp
          tests/support/memory_link.cpp
  LIBS KorvanSSL)
if(KORVAN_WIN32)
  target_link_libraries(KorvanSSL_flow_tests PRIVATE ws2_32)
endif()

# The Java matrix: our client against the Java server and the Java client against our server.
add_executable(ssl_peer_tool tests/peer/ssl_peer_tool.cpp tests/support/rsa_services.cpp tests/support/session_store.cpp
  tests/support/fill_bin.h)
target_link_libraries(ssl_peer_tool PRIVATE KorvanSSL)
if(KORVAN_WIN32)
  target_link_libraries(ssl_peer_tool PRIVATE ws2_32)
endif()
korvan_pytest(KorvanSSL_java_peer ssl/tests/peer/test_java_peer.py)
