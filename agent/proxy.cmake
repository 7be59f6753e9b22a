# The agent's proxy half.
#   pelorin_http  - platform-neutral HTTP handling (parsing, request record, chunked
#                   framing, answer header rewriting, error answers, address cache);
#                   built natively too for the sanitizer tests and the fuzz targets
#   pelorin_proxy - the Winsock half (win builds): socket I/O, listener, connection
#                   threads, server connection, request and answer relays
set(proxy_src ${CMAKE_CURRENT_SOURCE_DIR}/src/proxy)
add_library(pelorin_http STATIC
  ${proxy_src}/http_text.cpp
  ${proxy_src}/client_request.cpp
  ${proxy_src}/request_header.cpp
  ${proxy_src}/answer_header.cpp
  ${proxy_src}/chunked_body.cpp
  ${proxy_src}/error_answer.cpp
  ${proxy_src}/addr_cache.cpp)
target_include_directories(pelorin_http PUBLIC ${proxy_src})
# The error page's Korean texts go out in code page 949.
set_source_files_properties(${proxy_src}/error_answer.cpp PROPERTIES COMPILE_OPTIONS "-finput-charset=UTF-8;-fexec-charset=CP949")

korvan_test(pelorin_http_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/http_text_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/request_header_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/answer_header_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/chunked_body_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/error_answer_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/addr_cache_test.cpp
  LIBS pelorin_http)
