# The BER/DER encoder with its output buffers, and the ISO 8601 time-text
# canonicaliser, with their tests. Included from CMakeLists.txt.
target_sources(KorvanASN_runtime PRIVATE
  src/time_canonical.cpp
  src/memory/output_buffers.cpp
  src/ber_header.cpp
  src/value_equality.cpp
  src/encoder/ber_encode_entry.cpp
  src/encoder/ber_encode_value.cpp
  src/encoder/ber_encode_records.cpp
  src/encoder/ber_encode_lists.cpp
  src/encoder/ber_encode_numbers.cpp
  src/encoder/ber_encode_strings.cpp
  src/encoder/ber_encode_pieces.cpp)

korvan_test(KorvanASN_encoder_tests
  SOURCES
    tests/time_canonical_test.cpp
    tests/encoder/output_buffers_test.cpp
    tests/encoder/encode_values_test.cpp
    tests/encoder/encode_structures_test.cpp
    tests/encoder/known_answers_test.cpp
    tests/encoder/encode_table_test.cpp
  LIBS KorvanASN_runtime)

# Certificates and CRLs of the test machine through the exported API.
korvan_test(KorvanASN_reencode_tests
  SOURCES tests/encoder/reencode_test.cpp
  LIBS KorvanASN_v20 KorvanIO_v20
  TIMEOUT 600)

# The known answers and the order of a multi-valued RDN against OpenSSL,
# through a tool that re-encodes a certificate (native build only: the
# peer runs on the host).
if(KORVAN_TESTS AND NOT WIN32)
  add_executable(KorvanASN_reencode tests/encoder/reencode_tool.cpp)
  target_link_libraries(KorvanASN_reencode PRIVATE KorvanASN_v20)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_test(NAME KorvanASN_encoder_vs_openssl
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/encoder/test_encoder_openssl.py
              $<TARGET_FILE:KorvanASN_reencode>)
  endif()
endif()

# Benchmark beside OpenSSL (native; meaningful in build/native-release).
if(NOT WIN32)
  find_package(OpenSSL COMPONENTS Crypto)
  if(OpenSSL_FOUND)
    add_executable(KorvanASN_bench_encode tests/encoder/bench_encode.cpp)
    target_link_libraries(KorvanASN_bench_encode PRIVATE KorvanASN_v20 OpenSSL::Crypto)
  endif()
endif()
