# libFuzzer targets of the BER/DER decoder (cmake/fuzz.cmake). Their seeds come from
# testbench/fuzz_seeds.py.
korvan_fuzzer(asn1_certificate SOURCES tests/fuzz/fuzz_certificate.cpp LIBS KorvanASN_runtime MAX_LEN 65536)
