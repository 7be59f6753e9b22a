# libFuzzer targets, built with clang beside the host build, and a short run of each as
# a test: the request-line parser, the routing stage's header analysis and rewrite with
# the answer rewriting, and the chunked-body framing. Each compiles its sources itself
# with the fuzzer's instrumentation.
if(KORVAN_WIN32 OR NOT KORVAN_TESTS)
  return()
endif()
find_program(KORVAN_CLANGXX clang++)
if(NOT KORVAN_CLANGXX)
  return()
endif()

set(fuzz_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/proxy/fuzz)
set(fuzz_http_sources ${proxy_src}/http_text.cpp ${proxy_src}/client_request.cpp)
# The routing stage with what it reaches: the session cipher behind the critical-count
# header, and the logs.
set(fuzz_routing_sources
  ${fuzz_http_sources}
  ${proxy_src}/answer_header.cpp
  ${routing_src}/route_stage.cpp
  ${routing_src}/header_analysis.cpp
  ${routing_src}/header_rewrite.cpp
  ${routing_src}/route_decisions.cpp
  ${routing_src}/critical_id.cpp
  ${routing_src}/enc_deny.cpp
  ${routing_src}/enc_deny_file_posix.cpp
  ${routing_src}/cookie_store.cpp
  ${routing_src}/host_slots.cpp
  ${PELORIN_CORE_DIR}/log.cpp
  ${PELORIN_CORE_DIR}/log_format.cpp
  ${PELORIN_CORE_DIR}/system_posix.cpp
  ${PELORIN_CORE_DIR}/agent_config.cpp
  ${PELORIN_CORE_DIR}/install_dir.cpp
  ${CMAKE_SOURCE_DIR}/codec/KorvanSession/seed.cpp
  ${CMAKE_SOURCE_DIR}/codec/KorvanSession/seed_cbc.cpp
  ${CMAKE_SOURCE_DIR}/codec/KorvanSession/session_key.cpp
  ${CMAKE_SOURCE_DIR}/codec/KorvanSession/session_key_file.cpp
  ${CMAKE_SOURCE_DIR}/codec/KorvanSession/exports.cpp
  ${CMAKE_SOURCE_DIR}/codec/text/base64.cpp
  ${CMAKE_SOURCE_DIR}/codec/text/hex.cpp)
set(fuzz_routing_includes
  -I${routing_src} -I${CMAKE_CURRENT_SOURCE_DIR}/src/browser_settings -I${PELORIN_CORE_DIR} -I${CMAKE_SOURCE_DIR}/codec/KorvanSession
  -I${CMAKE_SOURCE_DIR}/codec/KorvanSession/include -I${CMAKE_SOURCE_DIR}/codec/text/include
  -I${CMAKE_SOURCE_DIR}/outside/KorvanIO_v20/include)

set(fuzz_request_line_sources ${fuzz_http_sources})
set(fuzz_header_sources ${fuzz_routing_sources})
set(fuzz_header_includes ${fuzz_routing_includes})
set(fuzz_chunked_sources ${proxy_src}/chunked_body.cpp)

foreach(parser request_line header chunked)
  set(fuzzer ${CMAKE_BINARY_DIR}/bin/fuzz_${parser})
  set(sources ${fuzz_${parser}_sources} ${fuzz_dir}/fuzz_${parser}.cpp)
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${KORVAN_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -Wno-ignored-attributes -I${proxy_src} ${fuzz_${parser}_includes}
            ${sources} -o ${fuzzer}
    DEPENDS ${sources}
    COMMENT "libFuzzer target fuzz_${parser}")
  add_custom_target(fuzz_${parser} ALL DEPENDS ${fuzzer})
  # New finds go to a scratch folder; the seeds in the source tree are only read.
  add_test(NAME pelorin_http_fuzz_${parser}
    COMMAND ${fuzzer} -max_total_time=15 -rss_limit_mb=2048
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/fuzz_${parser}_found/
            ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${parser}_found ${fuzz_dir}/corpus/${parser})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${parser}_found)
endforeach()
