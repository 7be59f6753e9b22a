# libFuzzer targets of the base64 and hex codecs (cmake/fuzz.cmake).
korvan_fuzzer(codec_base64 SOURCES tests/fuzz/fuzz_base64.cpp LIBS KorvanTextCodecs MAX_LEN 16384)
korvan_fuzzer(codec_hex SOURCES tests/fuzz/fuzz_hex.cpp LIBS KorvanTextCodecs MAX_LEN 16384)
