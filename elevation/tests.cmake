# Hexmire's tests. The certificates come from OpenSSL at build time (tests/make_certs.sh).
set(HEXMIRE_CERT_DIR ${CMAKE_CURRENT_BINARY_DIR}/certs)
set(hexmire_certs ${HEXMIRE_CERT_DIR}/both.der ${HEXMIRE_CERT_DIR}/signing.der ${HEXMIRE_CERT_DIR}/encryption.der
                  ${HEXMIRE_CERT_DIR}/neither.der ${HEXMIRE_CERT_DIR}/oversized.der)
add_custom_command(OUTPUT ${hexmire_certs}
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_certs.sh ${HEXMIRE_CERT_DIR}
  DEPENDS tests/make_certs.sh
  VERBATIM)
add_custom_target(hexmire_certs DEPENDS ${hexmire_certs})
# Wine reaches the host's files through drive Z:.
if(KORVAN_WIN32)
  set(cert_dir_seen_by_tests "Z:${HEXMIRE_CERT_DIR}")
else()
  set(cert_dir_seen_by_tests "${HEXMIRE_CERT_DIR}")
endif()

korvan_test(hexmire_core_tests
  SOURCES tests/cert_list_test.cpp tests/request_records_test.cpp tests/writable_path_test.cpp
  LIBS hexmire_core)
if(TARGET hexmire_core_tests)
  add_dependencies(hexmire_core_tests hexmire_certs)
  target_compile_definitions(hexmire_core_tests PRIVATE HEXMIRE_CERT_DIR="${cert_dir_seen_by_tests}")
endif()

