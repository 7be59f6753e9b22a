# Frame, ciphers, hashes and the random generator of KorvanCrypto_v20.
target_sources(KorvanCrypto_v20 PRIVATE
  src/frame.cpp)
target_include_directories(KorvanCrypto_v20 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

korvan_test(KorvanCrypto_frame_tests SOURCES tests/frame_test.cpp LIBS KorvanCrypto_v20)
