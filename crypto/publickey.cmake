# Big integers, modular arithmetic and primes, RSA with PKCS#1 v1.5, the FIPS 186
# generator and the statistical self-test, elliptic curves, DH, DSA, ECDSA and EC-KCDSA of
# KorvanCrypto_v20.
target_sources(KorvanCrypto_v20 PRIVATE
  src/bigint_record.cpp
  src/bigint_arith.cpp
  src/bigint_divide.cpp
  src/bigint_convert.cpp
  src/bigint_pool.cpp
  src/bigint_column_sqr.cpp
  src/bigint_montgomery.cpp
  src/bigint_mulx.cpp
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
  src/fips186_selftest.cpp
  src/der.cpp)

# Case files written at build time by a Python script: name, script, extra arguments.
# Python integers, OpenSSL and hashlib are the oracles; the published vectors are flattened.
function(publickey_cases name script)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.txt)
  add_custom_command(OUTPUT ${out}
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/${script} ${ARGN} ${out}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${script}
    COMMENT "Writing ${name}")
  set(${name} ${out} PARENT_SCOPE)
endfunction()
publickey_cases(bigint_cases bigint_cases.py)
publickey_cases(prime_cases prime_cases.py)
publickey_cases(rsa_cases rsa_cases.py /usr/lib/python3/dist-packages/cryptography_vectors)
publickey_cases(fips186_cases fips186_cases.py)
add_custom_target(KorvanCrypto_bigint_cases DEPENDS ${bigint_cases} ${prime_cases})
add_custom_target(KorvanCrypto_rsa_cases DEPENDS ${rsa_cases})
add_custom_target(KorvanCrypto_fips186_cases DEPENDS ${fips186_cases})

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

# The MULX/ADX Montgomery kernel and the column squaring against plain arithmetic (their
# internals: native only).
if(NOT KORVAN_WIN32)
  korvan_test(KorvanCrypto_bigint_mulx_tests SOURCES tests/bigint_mulx_test.cpp LIBS KorvanCrypto_v20)
  if(TARGET KorvanCrypto_bigint_mulx_tests)
    target_include_directories(KorvanCrypto_bigint_mulx_tests PRIVATE src)
  endif()
endif()

korvan_test(KorvanCrypto_rsa_tests SOURCES tests/rsa_test.cpp LIBS KorvanCrypto_v20)
if(TARGET KorvanCrypto_rsa_tests)
  add_dependencies(KorvanCrypto_rsa_tests KorvanCrypto_rsa_cases)
  target_compile_definitions(KorvanCrypto_rsa_tests PRIVATE RSA_CASES_FILE="${rsa_cases}")
endif()

# Again with the portable big-integer kernel (KORVAN_CRYPTO_PORTABLE; symmetric.cmake).
korvan_crypto_portable_run(KorvanCrypto_rsa_tests "*")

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

include(curves.cmake)
