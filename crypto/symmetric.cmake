# Frame, ciphers, hashes and the random generator of KorvanCrypto_v20.
target_sources(KorvanCrypto_v20 PRIVATE
  src/frame.cpp
  src/hash_interface.cpp
  src/md2.cpp
  src/md5.cpp
  src/sha1.cpp
  src/has160.cpp
  src/ripemd160.cpp
  src/sha256.cpp
  src/sha512.cpp)
target_include_directories(KorvanCrypto_v20 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

korvan_test(KorvanCrypto_frame_tests SOURCES tests/frame_test.cpp LIBS KorvanCrypto_v20)
korvan_test(KorvanCrypto_hash_tests SOURCES tests/hash_test.cpp LIBS KorvanCrypto_v20)
