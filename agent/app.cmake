# Pelorin.exe: the agent program (Windows GUI, win32 builds only).
#   pelorin_app       - everything but the entry, shared by the program and its tests
#   Pelorin           - the product
#   PelorinFaultTest  - the same program with start-up failures forced from the
#                       environment, for the end-to-end tests only
if(NOT KORVAN_WIN32)
  return()
endif()

set(PELORIN_APP_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/app)
set(pelorin_app_sources
  ${PELORIN_APP_DIR}/about_box.cpp
  ${PELORIN_APP_DIR}/agent_state.cpp
  ${PELORIN_APP_DIR}/agent_window.cpp
  ${PELORIN_APP_DIR}/auto_close_dialog.cpp
  ${PELORIN_APP_DIR}/auto_close_win32.cpp
  ${PELORIN_APP_DIR}/copy_data.cpp
  ${PELORIN_APP_DIR}/lifecycle.cpp
  ${PELORIN_APP_DIR}/menu_commands.cpp
  ${PELORIN_APP_DIR}/outer_proxy_dialog.cpp
  ${PELORIN_APP_DIR}/server_cert_warning.cpp
  ${PELORIN_APP_DIR}/session_dialogs.cpp
  ${PELORIN_APP_DIR}/settings_dialog.cpp
  ${PELORIN_APP_DIR}/tray_icon.cpp
  ${PELORIN_APP_DIR}/wait_box.cpp)
set(PELORIN_RC ${CMAKE_CURRENT_SOURCE_DIR}/Pelorin.rc)

# pelorin_program(<exe> <library> [FAULTS]): the program and its library of everything but
# the entry; FAULTS compiles both with the start-up failures the tests force.
function(pelorin_program target library)
  add_library(${library} STATIC ${pelorin_app_sources})
  target_include_directories(${library} PUBLIC ${PELORIN_APP_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${library} PUBLIC pelorin_core pelorin_control pelorin_secure pelorin_proxy pelorin_routing pelorin_browser_settings KorvanIO_v20
    user32 gdi32 comctl32 shell32 wininet advapi32)
  add_executable(${target} WIN32 ${PELORIN_APP_DIR}/main.cpp ${PELORIN_RC})
  target_link_libraries(${target} PRIVATE ${library})
  if(ARGV2 STREQUAL "FAULTS")
    target_compile_definitions(${library} PUBLIC PELORIN_STARTUP_FAULTS)
  endif()
endfunction()

pelorin_program(Pelorin pelorin_app)

if(KORVAN_TESTS)
  pelorin_program(PelorinFaultTest pelorin_app_faults FAULTS)

  korvan_test(pelorin_app_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/agent_state_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/server_cert_warning_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/agent_window_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/settings_dialog_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/auto_close_dialog_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/outer_proxy_dialog_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/session_dialogs_test.cpp
            ${PELORIN_RC}
    LIBS pelorin_app
    # Its dialogs carry the captions the end-to-end tests look for on the same desktop.
    RESOURCE_LOCK agent_desktop)

  target_compile_definitions(pelorin_app_tests PRIVATE SESSION_CERTS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/app/certs")

  korvan_pytest(pelorin_app_e2e agent/tests/app TIMEOUT 1500)
endif()
