# libFuzzer targets of the BER/DER decoder (cmake/fuzz.cmake). Their seeds come from
# testbench/fuzz_seeds.py.
korvan_fuzzer(asn1_certificate SOURCES tests/fuzz/fuzz_certificate.cpp LIBS KorvanASN_runtime MAX_LEN 65536)
korvan_fuzzer(asn1_subject_alt_name SOURCES tests/fuzz/fuzz_subject_alt_name.cpp LIBS KorvanASN_runtime
              MAX_LEN 16384)
korvan_fuzzer(asn1_pdu SOURCES tests/fuzz/fuzz_pdu.cpp LIBS KorvanASN_runtime MAX_LEN 65536)
korvan_fuzzer(asn1_kinds SOURCES tests/fuzz/fuzz_kinds.cpp LIBS KorvanASN_runtime INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests/decoder
              MAX_LEN 4096)
