# pelorin_control: the client registrations behind auto-close and the loopback control
# channel. The table and the message texts build natively too, for the sanitizer tests;
# the control thread only in win32.
set(control_src ${CMAKE_CURRENT_SOURCE_DIR}/src/control)
set(control_sources
  ${control_src}/control_message.cpp
  ${control_src}/pid_slots.cpp)
if(KORVAN_WIN32)
  list(APPEND control_sources ${control_src}/control_channel_win32.cpp)
endif()

add_library(pelorin_control STATIC ${control_sources})
target_include_directories(pelorin_control PUBLIC ${control_src})
target_link_libraries(pelorin_control PUBLIC pelorin_core)
if(KORVAN_WIN32)
  target_link_libraries(pelorin_control PUBLIC ws2_32 user32)
endif()

set(control_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/control)
korvan_test(pelorin_control_tests
  SOURCES
    ${control_tests}/control_message_test.cpp
    ${control_tests}/control_text_form_test.cpp
    ${control_tests}/pid_slots_test.cpp
  LIBS pelorin_control)
