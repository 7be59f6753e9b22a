# libFuzzer target of the text decryption (cmake/fuzz.cmake).
korvan_fuzzer(session_text SOURCES tests/fuzz/fuzz_session_text.cpp LIBS KorvanSession MAX_LEN 1024)
