# cert_library(<name> SOURCES ... [TESTS ...] [PORTABLE_TESTS ...] [TEST_LIBS ...])
# One certificate library over the shared core: a DLL with <name>.def under win32, a static
# library natively. Its GoogleTest program holds TESTS natively only (they drive the OpenSSL
# command line on the host) and PORTABLE_TESTS in every build, so those also run under Wine.
set(CERT_CORE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(cert_library name)
  cmake_parse_arguments(C "" "" "SOURCES;TESTS;PORTABLE_TESTS;TEST_LIBS" ${ARGN})
  korvan_library(${name}
    DEF ${name}.def
    SOURCES ${C_SOURCES}
    LIBS KorvanCertCore
    PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  set(tests ${C_PORTABLE_TESTS})
  if(NOT WIN32)
    list(APPEND tests ${C_TESTS})
  endif()
  if(tests)
    korvan_test(${name}_tests SOURCES ${tests} LIBS ${name} ${C_TEST_LIBS})
    if(TARGET ${name}_tests)
      target_include_directories(${name}_tests PRIVATE
        ${CMAKE_CURRENT_SOURCE_DIR} ${CERT_CORE_DIR}/tests)
      target_compile_definitions(${name}_tests PRIVATE
        DRAVIK_CHAIN_SCRIPT="${CERT_CORE_DIR}/../Dravik/tests/make_chain.sh")
    endif()
  endif()
endfunction()
