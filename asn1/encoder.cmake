# The BER/DER encoder with its output buffers, and the ISO 8601 time-text
# canonicaliser, with their tests. Included from CMakeLists.txt.
target_sources(KorvanASN_runtime PRIVATE
  src/time_canonical.cpp
  src/memory_output.cpp
  src/ber_header.cpp
  src/value_equality.cpp
  src/encoder/ber_encode_entry.cpp
  src/encoder/ber_encode_value.cpp
  src/encoder/ber_encode_records.cpp
  src/encoder/ber_encode_lists.cpp
  src/encoder/ber_encode_numbers.cpp
  src/encoder/ber_encode_strings.cpp
  src/encoder/ber_encode_pieces.cpp)

korvan_test(KorvanASN_encoder_tests
  SOURCES
    tests/time_canonical_test.cpp
    tests/encoder/output_buffers_test.cpp
    tests/encoder/encode_values_test.cpp
    tests/encoder/encode_structures_test.cpp
  LIBS KorvanASN_runtime)

