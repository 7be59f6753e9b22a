# libFuzzer targets of the certificate core (cmake/fuzz.cmake); seeds from testbench/fuzz_seeds.py.
korvan_fuzzer(certcore_der SOURCES tests/fuzz/fuzz_der_reader.cpp LIBS KorvanCertCore MAX_LEN 65536)
korvan_fuzzer(certcore_certificate SOURCES tests/fuzz/fuzz_certificate_view.cpp LIBS KorvanCertCore MAX_LEN 65536)
korvan_fuzzer(certcore_split SOURCES tests/fuzz/fuzz_split_certificates.cpp LIBS KorvanCertCore KorvanTextCodecs
              MAX_LEN 65536)
