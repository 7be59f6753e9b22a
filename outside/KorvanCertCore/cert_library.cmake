# cert_library(<name> SOURCES ... [TESTS ...] [TEST_LIBS ...])
# One certificate library over the shared core: a DLL with <name>.def under win32, a static
# library natively; its GoogleTest program runs natively only, because the tests drive the
# OpenSSL command line and a scratch "ProgramFiles" on the host.
set(CERT_CORE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(cert_library name)
  cmake_parse_arguments(C "" "" "SOURCES;TESTS;TEST_LIBS" ${ARGN})
  korvan_library(${name}
    DEF ${name}.def
    SOURCES ${C_SOURCES}
    LIBS KorvanCertCore
    PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  if(C_TESTS AND NOT WIN32)
    korvan_test(${name}_tests SOURCES ${C_TESTS} LIBS ${name} ${C_TEST_LIBS})
  endif()
  if(TARGET ${name}_tests)
    target_include_directories(${name}_tests PRIVATE
      ${CMAKE_CURRENT_SOURCE_DIR} ${CERT_CORE_DIR}/tests)
    target_compile_definitions(${name}_tests PRIVATE
      DRAVIK_CHAIN_SCRIPT="${CERT_CORE_DIR}/../Dravik/tests/make_chain.sh")
  endif()
endfunction()
