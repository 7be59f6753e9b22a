# libFuzzer target of the PEM reader and writer (cmake/fuzz.cmake).
korvan_fuzzer(spindra_pem SOURCES tests/fuzz/fuzz_pem.cpp LIBS Spindra MAX_LEN 65536)
