# Hexmire's tests. The certificates come from OpenSSL at build time (tests/make_certs.sh).
set(HEXMIRE_CERT_DIR ${CMAKE_CURRENT_BINARY_DIR}/certs)
set(hexmire_certs ${HEXMIRE_CERT_DIR}/both.der ${HEXMIRE_CERT_DIR}/signing.der ${HEXMIRE_CERT_DIR}/encryption.der
                  ${HEXMIRE_CERT_DIR}/neither.der ${HEXMIRE_CERT_DIR}/oversized.der)
add_custom_command(OUTPUT ${hexmire_certs}
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_certs.sh ${HEXMIRE_CERT_DIR}
  DEPENDS tests/make_certs.sh
  VERBATIM)
add_custom_target(hexmire_certs DEPENDS ${hexmire_certs})
# Wine reaches the host's files through drive Z:.
if(KORVAN_WIN32)
  set(cert_dir_seen_by_tests "Z:${HEXMIRE_CERT_DIR}")
else()
  set(cert_dir_seen_by_tests "${HEXMIRE_CERT_DIR}")
endif()

korvan_test(hexmire_core_tests
  SOURCES tests/cert_list_test.cpp tests/request_records_test.cpp tests/writable_path_test.cpp
  LIBS hexmire_core)
if(TARGET hexmire_core_tests)
  add_dependencies(hexmire_core_tests hexmire_certs)
  target_compile_definitions(hexmire_core_tests PRIVATE HEXMIRE_CERT_DIR="${cert_dir_seen_by_tests}")
endif()

if(NOT KORVAN_WIN32 OR NOT KORVAN_TESTS)
  return()
endif()

# The stand-in servers (one program, --uac or --csp) and what the tests share with them.
add_library(hexmire_call_script STATIC tests/stand_in/call_script.cpp)
target_include_directories(hexmire_call_script PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/stand_in)
add_executable(hexmire_stand_in
  tests/stand_in/server_main.cpp
  tests/stand_in/servers.cpp
  tests/stand_in/recorded_call.cpp
  src/server_ids.cpp
  tests/stand_in/stand_in.rc)
target_include_directories(hexmire_stand_in PRIVATE ${HEXMIRE_GENERATED})
set_source_files_properties(tests/stand_in/stand_in.rc PROPERTIES OBJECT_DEPENDS ${HEXMIRE_TYPELIB})
target_link_libraries(hexmire_stand_in PRIVATE hexmire_call_script ole32 oleaut32 uuid)
add_dependencies(hexmire_stand_in hexmire_idl)

# CheckVista's probe, with an ieframe.dll stand-in in its own folder so that only the probe
# can ever load it.
set(probe_dir ${CMAKE_BINARY_DIR}/bin/version_probe)
add_executable(hexmire_version_probe tests/version_probe/version_probe.cpp)
target_link_libraries(hexmire_version_probe PRIVATE Hexmire)
add_library(hexmire_ieframe_stand_in SHARED
  tests/version_probe/ieframe_stand_in.cpp tests/version_probe/ieframe_stand_in.def)
target_link_options(hexmire_ieframe_stand_in PRIVATE -Wl,--enable-stdcall-fixup)
set_target_properties(hexmire_ieframe_stand_in PROPERTIES OUTPUT_NAME ieframe PREFIX "")
set_target_properties(hexmire_version_probe hexmire_ieframe_stand_in PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${probe_dir} LIBRARY_OUTPUT_DIRECTORY ${probe_dir})

# The stand-ins' class registrations, the probe's Wine settings and the scratch "ProgramFiles"
# are shared by every test of this program: one at a time.
korvan_test(hexmire_tests
  SOURCES
    tests/uac_export_table.cpp
    tests/export_driver_test.cpp
    tests/session_test.cpp
    tests/text_rules_test.cpp
    tests/csp_test.cpp
    tests/typelib_test.cpp
    tests/version_test.cpp
    tests/writable_path_win_test.cpp
    tests/com_args_test.cpp
    tests/stand_in/elevation_class.cpp
    tests/stand_in/server_registration.cpp
    src/com_args.cpp
    src/server_ids.cpp
  LIBS Hexmire hexmire_call_script KorvanPKC_v20 KorvanIO_v20 ole32 oleaut32 uuid shlwapi
  RESOURCE_LOCK hexmire_servers)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_sources(hexmire_tests PRIVATE tests/counted_call_i686.cpp)
endif()
target_include_directories(hexmire_tests PRIVATE
  ${HEXMIRE_GENERATED} ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_definitions(hexmire_tests PRIVATE HEXMIRE_CERT_DIR="${cert_dir_seen_by_tests}")
add_dependencies(hexmire_tests hexmire_stand_in hexmire_version_probe hexmire_ieframe_stand_in Talwen
  hexmire_certs hexmire_idl)

# The export tables of this build's DLL and of the 32-bit one: names and ordinals as
# Hexmire.def gives them, and each 32-bit export's calling convention, read with objdump from
# the win32 build whichever build the Wine tests run.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(win32_hexmire $<TARGET_FILE:Hexmire>)
else()
  set(win32_hexmire ${CMAKE_BINARY_DIR}/../win32/bin/Hexmire.dll)
endif()
add_test(NAME Hexmire.exports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:Hexmire>
          -DDEF=${CMAKE_CURRENT_SOURCE_DIR}/Hexmire.def -P ${CMAKE_SOURCE_DIR}/codec/check_exports.cmake)
add_test(NAME Hexmire.win32_exports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=i686-w64-mingw32-objdump -DFILE=${win32_hexmire}
          -DDEF=${CMAKE_CURRENT_SOURCE_DIR}/Hexmire.def -P ${CMAKE_SOURCE_DIR}/codec/check_exports.cmake)
add_test(NAME Hexmire.win32_calling_conventions
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=i686-w64-mingw32-objdump -DFILE=${win32_hexmire}
          -DTABLE=${CMAKE_CURRENT_SOURCE_DIR}/tests/hexmire_exports.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_win32_exports.cmake)
