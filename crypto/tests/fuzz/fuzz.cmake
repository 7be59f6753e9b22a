# libFuzzer target of the RSA key decoders (cmake/fuzz.cmake); seeds from testbench/fuzz_seeds.py.
korvan_fuzzer(crypto_rsa_keys SOURCES tests/fuzz/fuzz_rsa_keys.cpp LIBS KorvanCrypto_v20 MAX_LEN 16384)
