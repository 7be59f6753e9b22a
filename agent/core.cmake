# pelorin_core: the agent's shared services. The platform-neutral files build in
# both builds; the thin Windows layer only in win32, the host layer only in native.
set(PELORIN_CORE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/core)
set(pelorin_core_sources
  ${PELORIN_CORE_DIR}/agent_config.cpp
  ${PELORIN_CORE_DIR}/agent_config_edit.cpp
  ${PELORIN_CORE_DIR}/install_dir.cpp
  ${PELORIN_CORE_DIR}/log_format.cpp
  ${PELORIN_CORE_DIR}/log.cpp
  ${PELORIN_CORE_DIR}/run_mode.cpp)
if(KORVAN_WIN32)
  list(APPEND pelorin_core_sources
    ${PELORIN_CORE_DIR}/system_win32.cpp
    ${PELORIN_CORE_DIR}/thread_slot_win32.cpp
    ${PELORIN_CORE_DIR}/protected_mode_win32.cpp
    ${PELORIN_CORE_DIR}/texts_win32.cpp)
else()
  list(APPEND pelorin_core_sources ${PELORIN_CORE_DIR}/system_posix.cpp ${PELORIN_CORE_DIR}/thread_slot_posix.cpp)
endif()

add_library(pelorin_core STATIC ${pelorin_core_sources})
target_include_directories(pelorin_core PUBLIC ${PELORIN_CORE_DIR})
target_link_libraries(pelorin_core PUBLIC KorvanIO_v20)
if(KORVAN_WIN32)
  target_link_libraries(pelorin_core PUBLIC ws2_32)  # WSAGetLastError
endif()

set(pelorin_core_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/core)
set(pelorin_core_test_sources
  ${pelorin_core_test_dir}/agent_config_test.cpp
  ${pelorin_core_test_dir}/agent_config_edit_test.cpp
  ${pelorin_core_test_dir}/install_dir_test.cpp
  ${pelorin_core_test_dir}/log_format_test.cpp
  ${pelorin_core_test_dir}/log_test.cpp
  ${pelorin_core_test_dir}/run_mode_test.cpp
  ${pelorin_core_test_dir}/thread_slot_test.cpp)
if(KORVAN_WIN32)
  list(APPEND pelorin_core_test_sources
    ${pelorin_core_test_dir}/texts_test.cpp
    ${pelorin_core_test_dir}/texts_test.rc)
endif()
korvan_test(pelorin_core_tests SOURCES ${pelorin_core_test_sources} LIBS pelorin_core)
