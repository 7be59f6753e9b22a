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
  src/sha512.cpp
  src/entropy.cpp
  src/random_generator.cpp
  src/random_exports.cpp
  src/block_modes.cpp
  src/cipher_interface.cpp
  src/cipher_members.cpp
  src/seed.cpp
  src/des.cpp
  src/aes.cpp
  src/rc4.cpp)
if(KORVAN_WIN32)
  target_sources(KorvanCrypto_v20 PRIVATE src/entropy_windows.cpp src/dllmain.cpp)
  target_link_libraries(KorvanCrypto_v20 PRIVATE user32 gdi32 advapi32)
else()
  target_sources(KorvanCrypto_v20 PRIVATE src/entropy_posix.cpp)
endif()
target_include_directories(KorvanCrypto_v20 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

korvan_test(KorvanCrypto_frame_tests SOURCES tests/frame_test.cpp LIBS KorvanCrypto_v20)
korvan_test(KorvanCrypto_cipher_vector_tests SOURCES tests/cipher_vectors_test.cpp LIBS KorvanCrypto_v20)
korvan_test(KorvanCrypto_hash_tests SOURCES tests/hash_test.cpp LIBS KorvanCrypto_v20)

# The generator's internals are tested with an injected entropy poll.
set(random_internals src/random_generator.cpp src/entropy.cpp src/sha1.cpp)
if(KORVAN_WIN32)
  list(APPEND random_internals src/entropy_windows.cpp)
else()
  list(APPEND random_internals src/entropy_posix.cpp)
endif()
korvan_test(KorvanCrypto_random_tests SOURCES tests/random_test.cpp ${random_internals} LIBS KorvanCrypto_v20)
if(TARGET KorvanCrypto_random_tests)
  target_include_directories(KorvanCrypto_random_tests PRIVATE src)
  if(KORVAN_WIN32)
    target_link_libraries(KorvanCrypto_random_tests PRIVATE user32 gdi32 advapi32)
  endif()
endif()
if(KORVAN_TESTS AND NOT KORVAN_WIN32)
  add_executable(KorvanCrypto_random_dump tests/random_dump.cpp)
  target_link_libraries(KorvanCrypto_random_dump PRIVATE KorvanCrypto_v20)
  add_test(NAME KorvanCrypto_rngtest COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/rngtest.sh $<TARGET_FILE:KorvanCrypto_random_dump>)
endif()
