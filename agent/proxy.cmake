# The agent's proxy half.
#   pelorin_http  - platform-neutral HTTP handling (parsing, header reading, request
#                   record, chunked framing, answer header rewriting, the CONNECT tunnel,
#                   error answers, address cache);
#                   built natively too for the sanitizer tests and the fuzz targets
#   pelorin_proxy - the Winsock half (win builds): socket I/O, listener, connection
#                   threads, server connection, request and answer relays
set(proxy_src ${CMAKE_CURRENT_SOURCE_DIR}/src/proxy)
add_library(pelorin_http STATIC
  ${proxy_src}/socket_reader.cpp
  ${proxy_src}/body_pace.cpp
  ${proxy_src}/header_reader.cpp
  ${proxy_src}/tunnel_link.cpp
  ${proxy_src}/server_stack.cpp
  ${proxy_src}/connection.cpp
  ${proxy_src}/http_text.cpp
  ${proxy_src}/client_request.cpp
  ${proxy_src}/answer_header.cpp
  ${proxy_src}/chunked_body.cpp
  ${proxy_src}/body_framing.cpp
  ${proxy_src}/field_lines.cpp
  ${proxy_src}/error_answer.cpp
  ${proxy_src}/request_checks.cpp
  ${proxy_src}/request_target.cpp
  ${proxy_src}/forwarded_fields.cpp
  ${proxy_src}/log_mask.cpp
  ${proxy_src}/addr_cache.cpp
  ${proxy_src}/connection_gate.cpp
  ${proxy_src}/refused_connections.cpp
  ${proxy_src}/own_endpoint.cpp)
target_include_directories(pelorin_http PUBLIC ${proxy_src})
target_link_libraries(pelorin_http PUBLIC pelorin_core)
# The error page's Korean texts go out in code page 949 (gcc's builds; clang, which builds
# only the fuzz targets, knows no other execution character set than UTF-8).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${proxy_src}/error_answer.cpp
    PROPERTIES COMPILE_OPTIONS "-finput-charset=UTF-8;-fexec-charset=CP949")
endif()

korvan_test(pelorin_http_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/http_text_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/answer_header_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/chunked_body_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/error_answer_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/addr_cache_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/connection_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/header_reader_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/body_pace_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/request_checks_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/field_lines_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/request_target_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/forwarded_fields_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/log_mask_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/connection_gate_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/refused_connections_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/own_endpoint_test.cpp
  LIBS pelorin_http)

if(NOT KORVAN_WIN32)
  return()
endif()

add_library(pelorin_proxy STATIC
  ${proxy_src}/socket_io_win32.cpp
  ${proxy_src}/server_connect_win32.cpp
  ${proxy_src}/request_relay_win32.cpp
  ${proxy_src}/answer_relay_win32.cpp
  ${proxy_src}/request_loop_win32.cpp
  ${proxy_src}/listener_win32.cpp
  ${proxy_src}/own_endpoint_win32.cpp
  # Platform-neutral itself, but built on the relays above.
  ${proxy_src}/request_route.cpp)
target_link_libraries(pelorin_proxy PUBLIC pelorin_http pelorin_routing pelorin_core KorvanSSL ws2_32 user32)

if(KORVAN_TESTS)
  # The Winsock half over loopback sockets.
  korvan_test(pelorin_proxy_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/tunnel_link_win32_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/listener_win32_test.cpp
    LIBS pelorin_proxy)
  target_include_directories(pelorin_proxy_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy)
  # The benchmark's yardstick: a bare thread-per-connection relay.
  add_executable(mini_relay ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/bench/mini_relay.cpp)
  target_link_libraries(mini_relay PRIVATE ws2_32)
  korvan_pytest(pelorin_proxy_e2e agent/tests/proxy/e2e TIMEOUT 1200)
endif()
