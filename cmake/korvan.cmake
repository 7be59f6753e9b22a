# Helpers shared by every deliverable folder.
set(KORVAN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
# The RESOURCE_LOCKs of the tests on the machine's fixed ports (8988, 3303). CTest keeps
# their tests apart within one run; tools/with-fixed-ports keeps them apart from another
# checkout's run, unless tools/test gave the run a network of its own.
set(KORVAN_FIXED_PORT_LOCKS agent_desktop listener_3303)
set(KORVAN_WITH_FIXED_PORTS ${CMAKE_CURRENT_LIST_DIR}/../tools/with-fixed-ports)

# korvan_library(<target> [WIN32_ONLY] DEF <file.def> [RC <file.rc>] SOURCES ... [LIBS ...] [PUBLIC_INCLUDE <dir>])
# win32: a real DLL named <target>.dll whose exports come from the module-definition file.
# native: a static library of the same sources, for sanitizer tests and benchmarks.
function(korvan_library target)
  cmake_parse_arguments(K "WIN32_ONLY" "DEF;RC;PUBLIC_INCLUDE" "SOURCES;LIBS;WIN32_LIBS" ${ARGN})
  if(K_WIN32_ONLY AND NOT KORVAN_WIN32)
    return()
  endif()
  if(KORVAN_WIN32)
    add_library(${target} SHARED ${K_SOURCES} ${K_DEF} ${K_RC})
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a")
    # Undecorated stdcall names as the module-definition file spells them.
    target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
    target_link_libraries(${target} PRIVATE ${K_WIN32_LIBS})
    korvan_win32_import_library(${target} ${K_DEF})
  else()
    add_library(${target} STATIC ${K_SOURCES})
  endif()
  if(K_PUBLIC_INCLUDE)
    target_include_directories(${target} PUBLIC ${K_PUBLIC_INCLUDE})
  endif()
  target_link_libraries(${target} PUBLIC ${K_LIBS})
endfunction()

# korvan_win32_import_library(<dll target> <def>)
# 32-bit builds: the DLL's import library names its stdcall exports _name@bytes, as
# WINAPI callers link them (cmake/win32_import_library.cmake).
function(korvan_win32_import_library target def)
  if(NOT KORVAN_WIN32 OR NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    return()
  endif()
  get_filename_component(def "${def}" ABSOLUTE)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDLLTOOL=${CMAKE_DLLTOOL} -DDEF=${def}
            -DDLL=$<TARGET_FILE:${target}> -DIMPLIB=$<TARGET_LINKER_FILE:${target}>
            -P ${KORVAN_CMAKE_DIR}/win32_import_library.cmake
    VERBATIM)
endfunction()

# korvan_ordinal_imports(<target> <dll target> <def>)
# An import library that binds the functions of <def> by ordinal (NONAME entries), for
# programs that must not depend on the exported names. <target> is an INTERFACE library
# carrying that import library and <dll>'s public headers. Win builds only: natively the
# programs link the static library directly.
function(korvan_ordinal_imports target dll def)
  if(NOT KORVAN_WIN32)
    return()
  endif()
  set(lib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/lib${target}.a)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_DLLTOOL} -d ${def} -D ${dll}.dll -l ${lib}
    DEPENDS ${def} VERBATIM)
  add_custom_target(${target}_lib ALL DEPENDS ${lib})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_lib ${dll})
  target_link_libraries(${target} INTERFACE ${lib})
  target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${dll},INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()

# korvan_test(<target> SOURCES ... [LIBS ...] [TIMEOUT s] [RESOURCE_LOCK name])
# A GoogleTest program; under the win32 build it runs through Wine (the cross-compiling emulator).
# RESOURCE_LOCK keeps its tests from running at the same time as others holding the same lock;
# under one of KORVAN_FIXED_PORT_LOCKS, tools/wine-exec runs each through tools/with-fixed-ports.
function(korvan_test target)
  if(NOT KORVAN_TESTS)
    return()
  endif()
  cmake_parse_arguments(K "" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${K_SOURCES})
  target_link_libraries(${target} PRIVATE ${K_LIBS} ${KORVAN_GTEST_MAIN} GTest::gmock)
  if(NOT K_TIMEOUT)
    set(K_TIMEOUT 300)
  endif()
  set(properties TIMEOUT ${K_TIMEOUT})
  set(fixed_ports "")
  if(K_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${K_RESOURCE_LOCK})
    if(K_RESOURCE_LOCK IN_LIST KORVAN_FIXED_PORT_LOCKS)
      # Not in the command: the test list is read from the program under the same emulator.
      list(APPEND properties ENVIRONMENT KORVAN_FIXED_PORTS=1)
      set(fixed_ports 1)
    endif()
  endif()
  # Also listed whole, one row a program, for runs that start each program once rather than
  # once a test (tools/test32): name, program, working folder, seconds, lock, 1 when on the
  # fixed ports.
  set_property(GLOBAL APPEND PROPERTY KORVAN_TEST_PROGRAMS
    "${target}\t$<TARGET_FILE:${target}>\t${CMAKE_CURRENT_SOURCE_DIR}/tests\t${K_TIMEOUT}\t${K_RESOURCE_LOCK}\t${fixed_ports}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_PREFIX "${target}."
    PROPERTIES ${properties}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
endfunction()

# korvan_pytest(<name> <test file or folder> [ENV k=v ...])
# End-to-end tests written in pytest, reported by CTest like every other test. They run
# with Debian's python3, which has python3-pytest and python3-cryptography.
function(korvan_pytest name path)
  if(NOT KORVAN_TESTS)
    return()
  endif()
  cmake_parse_arguments(K "" "TIMEOUT" "ENV" ${ARGN})
  if(NOT K_TIMEOUT)
    set(K_TIMEOUT 900)
  endif()
  # leftover_processes fails the session that leaves a Windows program of ours running. A
  # suite that CTest stops at its time-out still shows how far it got: its output is not held
  # back, and a test that runs for over 5 minutes prints where each thread is.
  add_test(NAME ${name}
    COMMAND ${KORVAN_WITH_FIXED_PORTS} /usr/bin/python3 -m pytest -q --tb=short -p no:cacheprovider -p leftover_processes
            -o faulthandler_timeout=300 ${path}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  # End-to-end tests share the one "Pelorin" window name, fixed ports and registry values:
  # they never run at the same time as each other, nor, through tools/with-fixed-ports, as
  # another checkout's on the same fixed ports.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${K_TIMEOUT} RESOURCE_LOCK agent_desktop
    ENVIRONMENT "KORVAN_BUILD=${CMAKE_BINARY_DIR};KORVAN_SOURCE=${CMAKE_SOURCE_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/testbench;PYTHONUNBUFFERED=1;${K_ENV}")
endfunction()

# Called once at the end of the top-level list: test_programs.tsv, the GoogleTest programs of
# this build, one row each as korvan_test lists them.
function(korvan_test_manifest)
  if(KORVAN_TESTS)
    get_property(lines GLOBAL PROPERTY KORVAN_TEST_PROGRAMS)
    list(JOIN lines "\n" text)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test_programs.tsv CONTENT "${text}\n")
  endif()
endfunction()
