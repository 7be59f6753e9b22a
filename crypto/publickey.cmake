# Big integers, modular arithmetic and primes, RSA with PKCS#1 v1.5, the FIPS 186
# generator and the statistical self-test of KorvanCrypto_v20.
target_sources(KorvanCrypto_v20 PRIVATE
  src/bigint_record.cpp
  src/bigint_arith.cpp
  src/bigint_divide.cpp
  src/bigint_convert.cpp
  src/bigint_pool.cpp
  src/bigint_montgomery.cpp
  src/bigint_modular.cpp
  src/bigint_gcd.cpp
  src/bigint_sqrt.cpp
  src/prime_random.cpp
  src/prime_test.cpp
  src/prime_generate.cpp
  src/rsa_key.cpp
  src/rsa_der.cpp
  src/rsa_pkcs1.cpp
  src/fips186_generator.cpp
  src/fips186_selftest.cpp)

# Differential cases with Python integers as the oracle, written at build time.
set(bigint_cases ${CMAKE_CURRENT_BINARY_DIR}/bigint_cases.txt)
add_custom_command(OUTPUT ${bigint_cases}
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/bigint_cases.py ${bigint_cases}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/bigint_cases.py
  COMMENT "Writing big-integer differential cases")
set(prime_cases ${CMAKE_CURRENT_BINARY_DIR}/prime_cases.txt)
add_custom_command(OUTPUT ${prime_cases}
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/prime_cases.py ${prime_cases}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/prime_cases.py
  COMMENT "Asking OpenSSL for the prime case verdicts")
add_custom_target(KorvanCrypto_bigint_cases DEPENDS ${bigint_cases} ${prime_cases})

korvan_test(KorvanCrypto_bigint_tests
  SOURCES tests/bigint_diff_test.cpp tests/bigint_edge_test.cpp tests/prime_test.cpp
  LIBS KorvanCrypto_v20)
if(TARGET KorvanCrypto_bigint_tests)
  add_dependencies(KorvanCrypto_bigint_tests KorvanCrypto_bigint_cases)
  target_compile_definitions(KorvanCrypto_bigint_tests PRIVATE
    BIGINT_CASES_FILE="${bigint_cases}" PRIME_CASES_FILE="${prime_cases}")
endif()

# The 32-bit limb kernel, reachable only in the native static library.
if(NOT KORVAN_WIN32)
  korvan_test(KorvanCrypto_bigint_limb32_tests SOURCES tests/bigint_limb32_test.cpp LIBS KorvanCrypto_v20)
  if(TARGET KorvanCrypto_bigint_limb32_tests)
    add_dependencies(KorvanCrypto_bigint_limb32_tests KorvanCrypto_bigint_cases)
    target_include_directories(KorvanCrypto_bigint_limb32_tests PRIVATE src)
    target_compile_definitions(KorvanCrypto_bigint_limb32_tests PRIVATE BIGINT_CASES_FILE="${bigint_cases}")
  endif()
endif()

# The published PKCS#1 v1.5 vectors, flattened at build time.
set(rsa_cases ${CMAKE_CURRENT_BINARY_DIR}/rsa_cases.txt)
set(rsa_vectors /usr/lib/python3/dist-packages/cryptography_vectors)
add_custom_command(OUTPUT ${rsa_cases}
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/rsa_cases.py ${rsa_vectors} ${rsa_cases}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/rsa_cases.py
  COMMENT "Flattening the PKCS#1 v1.5 vectors")
add_custom_target(KorvanCrypto_rsa_cases DEPENDS ${rsa_cases})
korvan_test(KorvanCrypto_rsa_tests SOURCES tests/rsa_test.cpp LIBS KorvanCrypto_v20)
if(TARGET KorvanCrypto_rsa_tests)
  add_dependencies(KorvanCrypto_rsa_tests KorvanCrypto_rsa_cases)
  target_compile_definitions(KorvanCrypto_rsa_tests PRIVATE RSA_CASES_FILE="${rsa_cases}")
endif()

set(fips186_cases ${CMAKE_CURRENT_BINARY_DIR}/fips186_cases.txt)
add_custom_command(OUTPUT ${fips186_cases}
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/fips186_cases.py ${fips186_cases}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/fips186_cases.py
  COMMENT "Writing SHA-1 cases for the FIPS 186 G function")
add_custom_target(KorvanCrypto_fips186_cases DEPENDS ${fips186_cases})
korvan_test(KorvanCrypto_fips186_tests SOURCES tests/fips186_test.cpp LIBS KorvanCrypto_v20)
if(TARGET KorvanCrypto_fips186_tests)
  add_dependencies(KorvanCrypto_fips186_tests KorvanCrypto_fips186_cases)
  target_compile_definitions(KorvanCrypto_fips186_tests PRIVATE FIPS186_CASES_FILE="${fips186_cases}")
endif()

# End-to-end checks against OpenSSL and rngtest through a small command-line tool.
if(KORVAN_TESTS AND NOT KORVAN_WIN32)
  add_executable(KorvanCrypto_pk_tool tests/pk_tool.cpp)
  target_link_libraries(KorvanCrypto_pk_tool PRIVATE KorvanCrypto_v20)
  # The Debian interpreter carries python3-pytest; a python3 earlier on PATH may lack it.
  find_program(KORVAN_PYTEST_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  add_test(NAME KorvanCrypto_publickey_peers
    COMMAND ${KORVAN_PYTEST_PYTHON} -m pytest -q -p no:cacheprovider crypto/tests/test_publickey_peers.py
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(KorvanCrypto_publickey_peers PROPERTIES TIMEOUT 900
    ENVIRONMENT "KORVAN_BUILD=${CMAKE_BINARY_DIR}")
endif()

# Speed figures for crypto/bench/run_rsa_bench.sh (meaningful in the Release build).
if(NOT KORVAN_WIN32)
  add_executable(KorvanCrypto_rsa_bench bench/rsa_bench.cpp)
  target_link_libraries(KorvanCrypto_rsa_bench PRIVATE KorvanCrypto_v20)
endif()
