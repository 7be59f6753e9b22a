# libFuzzer targets of both roles (cmake/fuzz.cmake), and the program that records their seeds:
#   build/native/fuzz/bin/make_ssl_seeds ssl/tests/fuzz/corpus
if(KORVAN_FUZZ)
  add_library(ssl_fuzz_link STATIC tests/fuzz/fuzz_link.cpp)
  target_include_directories(ssl_fuzz_link PUBLIC tests/fuzz PRIVATE src)
  target_link_libraries(ssl_fuzz_link PUBLIC KorvanSSL_engine)
  add_executable(make_ssl_seeds tests/fuzz/make_ssl_seeds.cpp)
  target_link_libraries(make_ssl_seeds PRIVATE ssl_fuzz_link)
  add_dependencies(korvan_fuzzers make_ssl_seeds)
endif()
korvan_fuzzer(ssl_client SOURCES tests/fuzz/fuzz_ssl_client.cpp LIBS ssl_fuzz_link MAX_LEN 65536)
korvan_fuzzer(ssl_server SOURCES tests/fuzz/fuzz_ssl_server.cpp LIBS ssl_fuzz_link MAX_LEN 65536)
