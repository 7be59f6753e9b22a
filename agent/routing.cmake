# pelorin_routing: routing decisions, request header analysis and rewriting, the
# encryption bypass list, the cookie store and the host registrations. Everything
# but the Windows readers builds natively too, for the sanitizer tests.
set(routing_src ${CMAKE_CURRENT_SOURCE_DIR}/src/routing)

# The public-suffix rules are compiled from Debian's copy of the Public Suffix List (package
# publicsuffix, installed by tools/bootstrap) into a source of the library.
set(public_suffix_list /usr/share/publicsuffix/public_suffix_list.dat)
if(NOT EXISTS ${public_suffix_list})
  message(FATAL_ERROR "${public_suffix_list} is missing: install the publicsuffix package (tools/bootstrap does)")
endif()
set(public_suffix_rules ${CMAKE_CURRENT_BINARY_DIR}/public_suffix_rules.cpp)
add_custom_command(OUTPUT ${public_suffix_rules}
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/gen/public_suffix_rules.py ${public_suffix_list} ${public_suffix_rules}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gen/public_suffix_rules.py ${public_suffix_list}
  COMMENT "Compiling the Public Suffix List"
  VERBATIM)
set(routing_sources
  ${routing_src}/route_decisions.cpp
  ${routing_src}/route_stage.cpp
  ${routing_src}/header_analysis.cpp
  ${routing_src}/header_rewrite.cpp
  ${routing_src}/critical_id.cpp
  ${routing_src}/generic_list.cpp
  ${routing_src}/enc_deny.cpp
  ${routing_src}/cookie_store.cpp
  ${routing_src}/cookie_date.cpp
  ${routing_src}/public_suffix.cpp
  ${public_suffix_rules}
  ${routing_src}/host_slots.cpp
  ${routing_src}/pac_script.cpp)
if(KORVAN_WIN32)
  list(APPEND routing_sources
    ${routing_src}/enc_deny_file_win32.cpp
    ${routing_src}/pac_win32.cpp
    ${routing_src}/routing_runtime_win32.cpp)
else()
  list(APPEND routing_sources ${routing_src}/enc_deny_file_posix.cpp)
endif()

add_library(pelorin_routing STATIC ${routing_sources})
target_include_directories(pelorin_routing PUBLIC ${routing_src})
target_link_libraries(pelorin_routing PUBLIC pelorin_http pelorin_core pelorin_browser_settings)
if(KORVAN_WIN32)
  # _SEED_CBC_HEX_DecryptEX bound by its ordinal, 6.
  target_link_libraries(pelorin_routing PUBLIC KorvanSession_ordinals ws2_32)
  target_include_directories(pelorin_routing PRIVATE ${CMAKE_SOURCE_DIR}/agent/src/proxy)
else()
  target_link_libraries(pelorin_routing PUBLIC KorvanSession)
endif()

set(routing_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/routing)
korvan_test(pelorin_routing_tests
  SOURCES
    ${routing_tests}/route_decisions_test.cpp
    ${routing_tests}/generic_list_test.cpp
    ${routing_tests}/enc_deny_test.cpp
    ${routing_tests}/cookie_store_test.cpp
    ${routing_tests}/host_slots_test.cpp
    ${routing_tests}/critical_id_test.cpp
    ${routing_tests}/header_rewrite_test.cpp
    ${routing_tests}/route_stage_test.cpp
    ${routing_tests}/pac_script_test.cpp
    ${routing_tests}/public_suffix_test.cpp
    ${routing_tests}/shared_refresh_test.cpp
    ${CMAKE_SOURCE_DIR}/codec/KorvanSession/tests/test_key_setting.cpp
  LIBS pelorin_routing)
if(TARGET pelorin_routing_tests)
  target_include_directories(pelorin_routing_tests PRIVATE ${CMAKE_SOURCE_DIR}/codec/KorvanSession/tests)
endif()

# Native only: the registrable-domain lookup and the cookies' domain attribute against
# libpsl (Debian's libpsl-dev, installed by tools/bootstrap) on the same list file.
if(KORVAN_TESTS AND NOT KORVAN_WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(Libpsl REQUIRED IMPORTED_TARGET libpsl)
  korvan_test(pelorin_public_suffix_libpsl_tests
    SOURCES ${routing_tests}/public_suffix_libpsl_test.cpp
    LIBS pelorin_routing PkgConfig::Libpsl)
  target_compile_definitions(pelorin_public_suffix_libpsl_tests PRIVATE PUBLIC_SUFFIX_LIST="${public_suffix_list}")
endif()

# Native only: the list's generator on lists cut short or not UTF-8, and the source it writes
# for empty sets compiled with this build's compiler.
if(KORVAN_TESTS AND NOT KORVAN_WIN32)
  add_test(NAME pelorin_public_suffix_generator_tests
    COMMAND /usr/bin/python3 -m unittest discover -s ${CMAKE_CURRENT_SOURCE_DIR}/gen -p "test_*.py")
  set_tests_properties(pelorin_public_suffix_generator_tests PROPERTIES ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER}")
endif()

# The plain road with the routing stage behind a test resolver, for the end-to-end tests.
if(KORVAN_WIN32 AND KORVAN_TESTS AND TARGET pelorin_proxy)
  add_executable(routing_host ${routing_tests}/routing_host.cpp)
  target_link_libraries(routing_host PRIVATE pelorin_routing pelorin_proxy)
  add_executable(pac_probe ${routing_tests}/pac_probe.cpp)
  target_link_libraries(pac_probe PRIVATE pelorin_routing)
  korvan_pytest(pelorin_routing_e2e agent/tests/routing/e2e TIMEOUT 900)
endif()
