# pelorin_browser_settings: the browser proxy settings the agent points at itself in
# browser mode and gives back at exit (Internet Explorer's values, the dial-up entries'
# per-connection values, the Netscape and Mozilla preferences), the saved record and
# connect.db. The rules build natively too; files that need Windows end in _win32.cpp.
# connect.db's layout (saved_settings_file) is the one the settings restorer reads.
set(browser_settings_src ${CMAKE_CURRENT_SOURCE_DIR}/src/browser_settings)
file(GLOB browser_settings_sources CONFIGURE_DEPENDS ${browser_settings_src}/*.cpp)
if(NOT KORVAN_WIN32)
  list(FILTER browser_settings_sources EXCLUDE REGEX "_win32\\.cpp$")
endif()

add_library(pelorin_browser_settings STATIC ${browser_settings_sources})
target_include_directories(pelorin_browser_settings PUBLIC ${browser_settings_src})
target_link_libraries(pelorin_browser_settings PUBLIC pelorin_core)
if(KORVAN_WIN32)
  target_link_libraries(pelorin_browser_settings PUBLIC wininet advapi32 user32)
  # The take-over's Korean trace lines go to the log in code page 949.
  set_source_files_properties(${browser_settings_src}/ie_proxy_settings_win32.cpp
    PROPERTIES COMPILE_OPTIONS "-finput-charset=UTF-8;-fexec-charset=CP949")
endif()

set(browser_settings_tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/browser_settings)
file(GLOB browser_settings_tests CONFIGURE_DEPENDS ${browser_settings_tests_dir}/*_test.cpp)
if(KORVAN_WIN32)
  # Under Wine: the registry, file and RAS layers, and connect.db's layout as the Windows
  # build lays it out. The text rules run natively, under the sanitizers.
  list(FILTER browser_settings_tests INCLUDE REGEX "(_win32_test|saved_settings_file_test)\\.cpp$")
else()
  list(FILTER browser_settings_tests EXCLUDE REGEX "_win32_test\\.cpp$")
endif()
korvan_test(pelorin_browser_settings_tests SOURCES ${browser_settings_tests} LIBS pelorin_browser_settings)
# The current user's own Internet Settings, read by the system's WinINet: never at the
# same time as the end-to-end tests, which change them too.
if(KORVAN_WIN32)
  korvan_test(pelorin_browser_settings_system_tests
    SOURCES ${browser_settings_tests_dir}/system/wininet_proxy_win32_test.cpp
    LIBS pelorin_browser_settings ws2_32 wininet RESOURCE_LOCK agent_desktop)
endif()

# A RAS library for the tests only: RasEnumEntriesA answers with the entries named in
# the environment. Kept in a folder of its own so that no program beside it loads it
# by accident; tests copy it or name it by path.
if(KORVAN_WIN32 AND KORVAN_TESTS)
  add_library(fake_rasapi32 SHARED ${browser_settings_tests_dir}/fake_rasapi32/fake_rasapi32.cpp
    ${browser_settings_tests_dir}/fake_rasapi32/rasapi32.def)
  set_target_properties(fake_rasapi32 PROPERTIES PREFIX "" OUTPUT_NAME rasapi32
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/fake_ras)
  target_link_options(fake_rasapi32 PRIVATE -Wl,--enable-stdcall-fixup)
  add_dependencies(pelorin_browser_settings_tests fake_rasapi32)
endif()
