# The BER/DER encoder with its output buffers, and the ISO 8601 time-text
# canonicaliser, with their tests. Included from CMakeLists.txt.
target_sources(KorvanASN_runtime PRIVATE
  src/time_canonical.cpp
  src/memory_output.cpp)

korvan_test(KorvanASN_encoder_tests
  SOURCES
    tests/time_canonical_test.cpp
  LIBS KorvanASN_runtime)
