# The browser components' tests: the platform-free rules natively and under Wine; Tamsel's
# export table in this build and the 32-bit one; and end to end with pytest: regsvr32 and
# the registry, cscript calling every method against a stand-in agent window, a C++ host
# for persistence, the safety gate and unloading.
korvan_test(browser_rules_tests
  SOURCES tests/core/agent_blocks_test.cpp tests/core/enc_deny_section_test.cpp tests/core/script_sites_test.cpp
  LIBS KorvanBrowserCore)

if(NOT KORVAN_WIN32)
  return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(browser_win32_bin ${CMAKE_BINARY_DIR}/bin)
else()
  set(browser_win32_bin ${CMAKE_BINARY_DIR}/../win32/bin)
endif()
add_test(NAME Tamsel.exports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDEF=${CMAKE_CURRENT_SOURCE_DIR}/Tamsel/Tamsel.def
          "-DFILES=$<TARGET_FILE:Tamsel>|${browser_win32_bin}/Tamsel.dll"
          -P ${CMAKE_SOURCE_DIR}/screenlock/tests/check_exports.cmake)

# A host program of Tamsel.dll: the control made from the module's class object, with an
# in-process stand-in of the agent's window that prints what it receives.
add_executable(tamsel_host tests/tools/tamsel_host.cpp ${CMAKE_CURRENT_BINARY_DIR}/Tamsel/Tamsel_i.c)
target_include_directories(tamsel_host PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/Tamsel)
target_link_libraries(tamsel_host PRIVATE KorvanOleKit urlmon)
target_link_options(tamsel_host PRIVATE -municode)
add_dependencies(tamsel_host Tamsel Tamsel_idl)

korvan_pytest(browser_e2e browser/tests/e2e TIMEOUT 600)

# NPKorvanPLS.dll: its export table, the 32-bit build's calling conventions, and a host
# that plays the browser and its Java runtime (and the agent's window).
add_test(NAME NPKorvanPLS.exports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:NPKorvanPLS>
          -DDEF=${CMAKE_CURRENT_SOURCE_DIR}/NPKorvanPLS/NPKorvanPLS.def -P ${CMAKE_SOURCE_DIR}/codec/check_exports.cmake)
add_test(NAME NPKorvanPLS.win32_calling_conventions
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=i686-w64-mingw32-objdump -DFILE=${browser_win32_bin}/NPKorvanPLS.dll
          -DTABLE=${CMAKE_CURRENT_SOURCE_DIR}/tests/plugin/npkorvanpls_exports.txt
          -P ${CMAKE_SOURCE_DIR}/elevation/tests/check_win32_exports.cmake)
# ProxyPlugin.class of this build and of the 32-bit one: its class file version and members.
set(proxy_plugin_classes ${CMAKE_BINARY_DIR}/bin/ProxyPlugin.class ${browser_win32_bin}/ProxyPlugin.class)
list(REMOVE_DUPLICATES proxy_plugin_classes)
add_test(NAME ProxyPlugin.class_file
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/plugin/check_class_file.py ${proxy_plugin_classes})
korvan_test(npkorvanpls_tests SOURCES tests/plugin/plugin_host_test.cpp LIBS user32 version RESOURCE_LOCK agent_desktop)
target_include_directories(npkorvanpls_tests PRIVATE NPKorvanPLS/include NPKorvanPLS/src)
add_dependencies(npkorvanpls_tests NPKorvanPLS fake_agent)
