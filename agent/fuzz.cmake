# libFuzzer targets of what the agent reads from browsers, servers and outer proxies
# (cmake/fuzz.cmake): the request line, the routing stage over whole request headers, the
# answer header with its secure branch, the cookie store, the chunked-body framing and an
# outer proxy's CONNECT answer. Their seeds come from testbench/fuzz_seeds.py.
set(agent_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz)
korvan_fuzzer(agent_request_line SOURCES ${agent_fuzz}/fuzz_request_line.cpp LIBS pelorin_http)
korvan_fuzzer(agent_header SOURCES ${agent_fuzz}/fuzz_header.cpp LIBS pelorin_routing MAX_LEN 16384)
korvan_fuzzer(agent_answer_header SOURCES ${agent_fuzz}/fuzz_answer_header.cpp LIBS pelorin_routing MAX_LEN 16384)
korvan_fuzzer(agent_cookie_store SOURCES ${agent_fuzz}/fuzz_cookie_store.cpp LIBS pelorin_routing)
korvan_fuzzer(agent_chunked SOURCES ${agent_fuzz}/fuzz_chunked.cpp LIBS pelorin_http MAX_LEN 16384)
korvan_fuzzer(agent_tunnel_answer SOURCES ${agent_fuzz}/fuzz_tunnel_answer.cpp LIBS pelorin_http MAX_LEN 16384)
