# Pelorin.exe: the agent program (Windows GUI, win32 builds only).
#   pelorin_app       - everything but the entry, shared by the program and its tests
#   Pelorin           - the product
#   PelorinFaultTest  - the same program with start-up failures forced from the
#                       environment, for the end-to-end tests only
if(NOT KORVAN_WIN32)
  return()
endif()

set(PELORIN_APP_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/app)
add_library(pelorin_app STATIC
  ${PELORIN_APP_DIR}/about_box.cpp
  ${PELORIN_APP_DIR}/agent_state.cpp
  ${PELORIN_APP_DIR}/agent_window.cpp
  ${PELORIN_APP_DIR}/copy_data.cpp
  ${PELORIN_APP_DIR}/lifecycle.cpp
  ${PELORIN_APP_DIR}/menu_commands.cpp
  ${PELORIN_APP_DIR}/pending_services.cpp
  ${PELORIN_APP_DIR}/server_cert_warning.cpp
  ${PELORIN_APP_DIR}/tray_icon.cpp
  ${PELORIN_APP_DIR}/wait_box.cpp)
target_include_directories(pelorin_app PUBLIC ${PELORIN_APP_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(pelorin_app PUBLIC pelorin_core KorvanIO_v20
  user32 gdi32 comctl32 shell32 wininet advapi32)

set(PELORIN_RC ${CMAKE_CURRENT_SOURCE_DIR}/Pelorin.rc)

function(pelorin_program target)
  add_executable(${target} WIN32 ${PELORIN_APP_DIR}/main.cpp ${PELORIN_RC})
  target_link_libraries(${target} PRIVATE pelorin_app)
endfunction()

pelorin_program(Pelorin)

if(KORVAN_TESTS)
  pelorin_program(PelorinFaultTest)
  target_compile_definitions(PelorinFaultTest PRIVATE PELORIN_STARTUP_FAULTS)

  korvan_test(pelorin_app_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/agent_state_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/server_cert_warning_test.cpp
            ${PELORIN_RC}
    LIBS pelorin_app)

  korvan_pytest(pelorin_app_e2e agent/tests/app
    ENV "KORVAN_WINE_BUILD=$ENV{KORVAN_WINE_BUILD}")
endif()
