# The BER/DER decoder, the runtime entry points with the copy walker, and
# their tests. Included from CMakeLists.txt.
target_sources(KorvanASN_runtime PRIVATE
  src/decoder/ber_input.cpp
  src/decoder/ber_value.cpp
  src/decoder/ber_records.cpp
  src/decoder/ber_collections.cpp
  src/decoder/ber_numbers.cpp
  src/decoder/ber_time.cpp
  src/decoder/ber_contents.cpp
  src/decoder/ber_strings.cpp
  src/decoder/ber_open.cpp
  src/decoder/ber_entry.cpp
  src/decoder/ber_trace.cpp
  src/decoder/entries.cpp
  src/decoder/failure_texts.cpp
  src/decoder/copy_walker.cpp)
target_include_directories(KorvanASN_runtime PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src/decoder)

korvan_test(KorvanASN_decoder_tests
  SOURCES
    tests/decoder/decoder_test.cpp
    tests/decoder/kinds_test.cpp
  LIBS KorvanASN_runtime)

# The exported API beside the library frame (src/dll_main.cpp).
target_sources(KorvanASN_v20 PRIVATE
  src/decoder/api_context.cpp
  src/decoder/api_pdu.cpp
  src/decoder/api_oid.cpp
  src/decoder/api_time.cpp
  src/decoder/api_prototypes.cpp
  src/decoder/oid_constants.cpp)
target_include_directories(KorvanASN_v20 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/decoder)

# The dump tool that the comparison with OpenSSL, python3-cryptography and
# python3-asn1crypto reads (native build only: the peers run on the host).
if(KORVAN_TESTS AND NOT WIN32)
  add_executable(KorvanASN_cert_dump tests/decoder/cert_dump.cpp)
  target_link_libraries(KorvanASN_cert_dump PRIVATE KorvanASN_v20)
endif()
if(KORVAN_TESTS AND NOT WIN32)
  add_test(NAME KorvanASN_decoder_vs_peers
    COMMAND /usr/bin/python3 -W ignore ${CMAKE_CURRENT_SOURCE_DIR}/tests/decoder/test_decoder_peers.py
            $<TARGET_FILE:KorvanASN_cert_dump>)
  set_tests_properties(KorvanASN_decoder_vs_peers PROPERTIES TIMEOUT 600)
endif()

korvan_test(KorvanASN_api_tests
  SOURCES tests/decoder/api_test.cpp
  LIBS KorvanASN_v20 KorvanIO_v20
  TIMEOUT 600)

include(tests/fuzz/fuzz.cmake)

# The stored OID constants' names, and the octets of the kinds' round-trip
# table, against OpenSSL.
if(KORVAN_TESTS AND NOT WIN32)
  add_test(NAME KorvanASN_oid_constants_openssl
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/decoder/test_oid_constants.py)
  add_test(NAME KorvanASN_decode_vectors_openssl
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/decoder/test_decode_vectors.py)
endif()

# Benchmark beside OpenSSL (native; meaningful in build/native-release).
if(NOT WIN32)
  find_package(OpenSSL COMPONENTS Crypto)
  if(OpenSSL_FOUND)
    add_executable(KorvanASN_bench_decode tests/decoder/bench_decode.cpp)
    target_link_libraries(KorvanASN_bench_decode PRIVATE KorvanASN_v20 OpenSSL::Crypto)
  endif()
endif()
