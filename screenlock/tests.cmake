# The screen lock's tests. A scripted PC/SC service stands in for the card and its reader:
# linked into the unit tests, and as winscard.dll (loaded with WINEDLLOVERRIDES=winscard=n)
# under the Fennick test host in the end-to-end tests.
set(scripted_sources tests/winscard/scripted_pcsc.cpp tests/winscard/scripted_service.cpp)
add_library(ScriptedPcsc STATIC ${scripted_sources})
target_include_directories(ScriptedPcsc PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/winscard)
target_link_libraries(ScriptedPcsc PUBLIC DornellCore)

korvan_test(Dornell_tests
  SOURCES tests/card_commands_test.cpp tests/card_session_test.cpp tests/notice_exchange_test.cpp
          tests/poll_round_test.cpp tests/scripted_pcsc_test.cpp
  LIBS DornellCore ScriptedPcsc)

if(NOT KORVAN_WIN32)
  return()
endif()

add_library(winscard SHARED ${scripted_sources} tests/winscard/winscard.def)
set_target_properties(winscard PROPERTIES PREFIX "")
target_include_directories(winscard PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/winscard)
target_link_libraries(winscard PRIVATE DornellCore)
target_link_options(winscard PRIVATE -Wl,--enable-stdcall-fixup)

# The host program the screen lock expects in its process, and a caller of the notice alone.
add_executable(Fennick tests/fennick.cpp)
target_link_libraries(Fennick PRIVATE user32 ws2_32)
add_dependencies(Fennick Dornell winscard)
add_executable(notice_probe tests/notice_probe.cpp src/notice/notice_client_win32.cpp)
target_link_libraries(notice_probe PRIVATE DornellCore ws2_32)

# The export table as hosts see it: this build's DLL and, beside it, the 32-bit one.
add_test(NAME Dornell.exports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDEF=${CMAKE_CURRENT_SOURCE_DIR}/Dornell.def -DFILES=$<TARGET_FILE:Dornell>|${CMAKE_BINARY_DIR}/../win32/bin/Dornell.dll
          -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_exports.cmake)

# The listener port is fixed: the tests that use it take turns.
korvan_pytest(Dornell_screen_lock screenlock/tests/test_screen_lock.py TIMEOUT 600)
set_tests_properties(Dornell_screen_lock PROPERTIES RESOURCE_LOCK "agent_desktop;listener_3303")
korvan_pytest(Dornell_notice screenlock/tests/test_notice.py TIMEOUT 300)
set_tests_properties(Dornell_notice PROPERTIES RESOURCE_LOCK listener_3303)
