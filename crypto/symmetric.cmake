# Frame, ciphers, hashes and the random generator of KorvanCrypto_v20.
target_sources(KorvanCrypto_v20 PRIVATE
  src/frame.cpp
  src/cpu_features.cpp
  src/hash_interface.cpp
  src/md2.cpp
  src/md5.cpp
  src/sha1.cpp
  src/sha1_shani.cpp
  src/has160.cpp
  src/ripemd160.cpp
  src/sha256.cpp
  src/sha256_shani.cpp
  src/sha512.cpp
  src/sha512_avx2.cpp
  src/entropy.cpp
  src/random_generator.cpp
  src/random_exports.cpp
  src/block_modes.cpp
  src/cipher_interface.cpp
  src/cipher_members.cpp
  src/seed.cpp
  src/des.cpp
  src/aes.cpp
  src/aes_ni.cpp
  src/rc4.cpp
  src/aria.cpp
  src/blowfish.cpp
  src/cast128.cpp
  src/rc2.cpp
  src/rc5.cpp
  src/skipjack.cpp
  src/mac_interface.cpp
  src/hmac.cpp
  src/cbc_mac.cpp
  src/md5_mac.cpp
  src/module_loader.cpp
  src/external_ciphers.cpp)
if(KORVAN_WIN32)
  target_sources(KorvanCrypto_v20 PRIVATE src/entropy_windows.cpp src/dllmain.cpp)
  target_link_libraries(KorvanCrypto_v20 PRIVATE user32 gdi32 advapi32)
else()
  target_sources(KorvanCrypto_v20 PRIVATE src/entropy_posix.cpp)
  target_link_libraries(KorvanCrypto_v20 PUBLIC ${CMAKE_DL_LIBS})
endif()
target_include_directories(KorvanCrypto_v20 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

korvan_test(KorvanCrypto_frame_tests SOURCES tests/frame_test.cpp LIBS KorvanCrypto_v20)
korvan_test(KorvanCrypto_cipher_vector_tests SOURCES tests/cipher_vectors_test.cpp LIBS KorvanCrypto_v20)
korvan_test(KorvanCrypto_cipher_tests SOURCES tests/cipher_interface_test.cpp LIBS KorvanCrypto_v20)
korvan_test(KorvanCrypto_small_block_tests SOURCES tests/small_block_ciphers_test.cpp LIBS KorvanCrypto_v20)
korvan_test(KorvanCrypto_mac_tests SOURCES tests/mac_test.cpp LIBS KorvanCrypto_v20)
korvan_test(KorvanCrypto_hash_tests SOURCES tests/hash_test.cpp LIBS KorvanCrypto_v20)

# The generator's internals are tested with an injected entropy poll.
set(random_internals src/random_generator.cpp src/entropy.cpp src/sha1.cpp src/sha1_shani.cpp src/cpu_features.cpp)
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

# The stand-in outside cipher modules are loaded at run time from beside the library.
korvan_test(KorvanCrypto_external_tests SOURCES tests/external_cipher_test.cpp LIBS KorvanCrypto_v20)
if(TARGET KorvanCrypto_external_tests)
  add_dependencies(KorvanCrypto_external_tests KorvanCipherA KorvanCipherB)
endif()

# Native only: OpenSSL's EVP ciphers as the independent peer of the differential harness.
if(KORVAN_TESTS AND NOT KORVAN_WIN32)
  find_package(OpenSSL 3 COMPONENTS Crypto)
  if(OpenSSL_FOUND)
    korvan_test(KorvanCrypto_openssl_tests SOURCES tests/openssl_differential_test.cpp LIBS KorvanCrypto_v20 OpenSSL::Crypto)
  endif()
endif()

# Native only: Botan's MACs (its C interface) as the independent peer of the MAC interface.
if(KORVAN_TESTS AND NOT KORVAN_WIN32)
  find_package(PkgConfig)
  if(PkgConfig_FOUND)
    pkg_check_modules(Botan IMPORTED_TARGET botan-2)
  endif()
  if(Botan_FOUND)
    korvan_test(KorvanCrypto_mac_botan_tests SOURCES tests/mac_botan_test.cpp LIBS KorvanCrypto_v20 PkgConfig::Botan)
  endif()
endif()

# Past 2^32 bits through the hashes, compiled with optimisation so it stays quick; rhash
# computes the same digests over the same bytes.
if(KORVAN_TESTS AND NOT KORVAN_WIN32)
  korvan_test(KorvanCrypto_hash_carry_tests SOURCES tests/hash_carry_test.cpp src/hash_interface.cpp
    src/md2.cpp src/md5.cpp src/sha1.cpp src/sha1_shani.cpp src/has160.cpp src/ripemd160.cpp src/sha256.cpp
    src/sha256_shani.cpp src/sha512.cpp src/sha512_avx2.cpp src/cpu_features.cpp)
  target_include_directories(KorvanCrypto_hash_carry_tests PRIVATE include src)
  target_compile_options(KorvanCrypto_hash_carry_tests PRIVATE -O2 -fno-sanitize=all)
endif()

# The processor-instruction paths against the portable code, called side by side.
korvan_test(KorvanCrypto_fast_paths_tests SOURCES tests/fast_paths_test.cpp src/cpu_features.cpp
  src/sha1.cpp src/sha1_shani.cpp src/sha256.cpp src/sha256_shani.cpp src/sha512.cpp src/sha512_avx2.cpp
  src/aes.cpp src/aes_ni.cpp src/block_modes.cpp)
if(TARGET KorvanCrypto_fast_paths_tests)
  target_include_directories(KorvanCrypto_fast_paths_tests PRIVATE src include)
endif()

# Tests of the ciphers and hashes once more with every processor-instruction path switched
# off (KORVAN_CRYPTO_PORTABLE), so the portable code meets the same vectors on any processor.
function(korvan_crypto_portable_run target filter)
  if(TARGET ${target})
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      TEST_PREFIX "${target}.portable."
      TEST_FILTER "${filter}"
      PROPERTIES TIMEOUT 300 ENVIRONMENT KORVAN_CRYPTO_PORTABLE=1
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
endfunction()
korvan_crypto_portable_run(KorvanCrypto_cipher_vector_tests "*/Aes*")
korvan_crypto_portable_run(KorvanCrypto_hash_tests "*SHA*")
korvan_crypto_portable_run(KorvanCrypto_openssl_tests "*Id1")
