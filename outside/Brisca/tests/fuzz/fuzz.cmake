# libFuzzer targets of the key-file reader and the certificate summary (cmake/fuzz.cmake);
# seeds from testbench/fuzz_seeds.py.
korvan_fuzzer(brisca_key_file SOURCES tests/fuzz/fuzz_key_file.cpp LIBS BriscaKeys MAX_LEN 16384)
korvan_fuzzer(brisca_certificate_summary SOURCES tests/fuzz/fuzz_certificate_summary.cpp LIBS BriscaKeys MAX_LEN 65536)
