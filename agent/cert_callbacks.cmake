# The certificate callbacks of the secure road (client certificate and signature, server
# certificate check, public-key operations) and their tests.
#   pelorin_cert_callbacks - agent/src/secure/cert_*.cpp over the outside certificate libraries
set(cert_callbacks_dir ${CMAKE_CURRENT_SOURCE_DIR}/src/secure)
file(GLOB cert_callbacks_sources CONFIGURE_DEPENDS ${cert_callbacks_dir}/cert_*.cpp)
# The warning's Korean texts go out in code page 949.
set_source_files_properties(${cert_callbacks_dir}/cert_texts.cpp
  PROPERTIES COMPILE_OPTIONS "-finput-charset=UTF-8;-fexec-charset=CP949")

add_library(pelorin_cert_callbacks STATIC ${cert_callbacks_sources})
target_include_directories(pelorin_cert_callbacks PUBLIC ${cert_callbacks_dir}
  ${CMAKE_SOURCE_DIR}/outside/Brisca/include)
target_link_libraries(pelorin_cert_callbacks PUBLIC pelorin_core KorvanSSL KorvanASN_v20 KorvanIO_v20
  Dravik Mornveil Talwen KorvanCSP_v20 KorvanPKC_v20)
if(TARGET Brisca)
  target_link_libraries(pelorin_cert_callbacks PUBLIC Brisca)
  target_compile_definitions(pelorin_cert_callbacks PRIVATE KORVAN_HAVE_BRISCA)
endif()

# The program reaches its own server-certificate warning through g_certDialogs.
foreach(program Pelorin PelorinFaultTest)
  if(TARGET ${program})
    target_sources(${program} PRIVATE ${cert_callbacks_dir}/cert_program_wiring.cpp)
    target_compile_definitions(${program} PRIVATE PELORIN_CERT_PROGRAM_WIRING)
    target_link_libraries(${program} PRIVATE pelorin_cert_callbacks)
  endif()
endforeach()

# The test sources end in _cases.cpp: tests/secure/*_test.cpp belong to the secure road's own program.
set(cert_tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/secure)
# Table tests of the pure rules, in both builds.
korvan_test(pelorin_cert_rules_tests
  SOURCES ${cert_tests_dir}/cert_rules_cases.cpp ${cert_tests_dir}/cert_test_runtime.cpp
  LIBS pelorin_cert_callbacks)
# The callbacks over real certificates and keys made by the OpenSSL command line in a
# scratch "ProgramFiles": on the host only.
if(NOT KORVAN_WIN32)
  korvan_test(pelorin_cert_callbacks_tests
    SOURCES ${cert_tests_dir}/cert_callbacks_cases.cpp ${cert_tests_dir}/cert_test_runtime.cpp
    LIBS pelorin_cert_callbacks)
  target_include_directories(pelorin_cert_callbacks_tests PRIVATE ${CMAKE_SOURCE_DIR}/outside/KorvanCertCore/tests)
  target_compile_definitions(pelorin_cert_callbacks_tests PRIVATE
    DRAVIK_CHAIN_SCRIPT="${CMAKE_SOURCE_DIR}/outside/Dravik/tests/make_chain.sh")
endif()
