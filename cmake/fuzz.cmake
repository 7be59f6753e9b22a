# libFuzzer targets.
#
# gcc has no libFuzzer, so the fuzz targets live in a build of their own: the native build
# configures this same tree with clang under build/native/fuzz (KORVAN_FUZZ=ON), where every
# library a target links is compiled with coverage instrumentation, ASan and UBSan, and only
# the fuzz targets are built. The native build registers a short run of each target over its
# corpus as a test; tools/fuzz runs them all at length.
#
# korvan_fuzzer(<name> SOURCES ... [LIBS ...] [INCLUDES ...] [MAX_LEN <bytes>] [CORPUS <dir>] [DICT <file>])
#   builds fuzz_<name> from the sources (the first one defines LLVMFuzzerTestOneInput) over
#   the libraries. CORPUS is the seed folder in the tree (default: corpus/<name> beside the
#   first source); MAX_LEN the longest input the fuzzer makes (default 4096); DICT an optional
#   libFuzzer dictionary.

set(KORVAN_FUZZ_TEST_SECONDS 12 CACHE STRING "Seconds each fuzz target runs as a test")

function(korvan_fuzzer name)
  cmake_parse_arguments(F "" "MAX_LEN;CORPUS;DICT" "SOURCES;LIBS;INCLUDES" ${ARGN})
  list(GET F_SOURCES 0 first)
  get_filename_component(first "${first}" ABSOLUTE)
  get_filename_component(here "${first}" DIRECTORY)
  if(NOT F_CORPUS)
    set(F_CORPUS ${here}/corpus/${name})
  endif()
  get_filename_component(F_CORPUS "${F_CORPUS}" ABSOLUTE)
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  if(F_DICT)
    get_filename_component(F_DICT "${F_DICT}" ABSOLUTE)
  else()
    set(F_DICT -)
  endif()

  if(KORVAN_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_include_directories(fuzz_${name} PRIVATE ${F_INCLUDES})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(korvan_fuzzers fuzz_${name})
    set_property(GLOBAL APPEND PROPERTY KORVAN_FUZZ_MANIFEST
      "${name}\t${CMAKE_BINARY_DIR}/bin/fuzz_${name}\t${F_MAX_LEN}\t${F_CORPUS}\t${F_DICT}")
  elseif(KORVAN_FUZZ_BUILD AND KORVAN_TESTS)
    add_test(NAME fuzz.${name}
      COMMAND ${CMAKE_SOURCE_DIR}/tools/fuzz --test ${name} ${KORVAN_FUZZ_TEST_SECONDS})
    set_tests_properties(fuzz.${name} PROPERTIES
      TIMEOUT 300
      ENVIRONMENT "KORVAN_FUZZ_MANIFEST=${KORVAN_FUZZ_BUILD}/fuzzers.tsv;KORVAN_FUZZ_WORK=${CMAKE_BINARY_DIR}/fuzz-test")
  endif()
endfunction()

if(KORVAN_FUZZ)
  # Everything compiled here carries coverage and the sanitizers; the fuzzers' own main comes
  # from libFuzzer at link time. Code may lower its work factors for fuzzing under this macro.
  # The crypto library computes its prime table at compile time, past clang's default step limit.
  # clang knows no gnu_printf format checks (the agent's log functions ask gcc for them).
  add_compile_options(-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fconstexpr-steps=100000000 -Wno-ignored-attributes)
  add_compile_definitions(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(korvan_fuzzers)
elseif(NOT KORVAN_WIN32 AND KORVAN_TESTS)
  find_program(KORVAN_CLANG clang)
  find_program(KORVAN_CLANGXX clang++)
  if(KORVAN_CLANG AND KORVAN_CLANGXX)
    include(ExternalProject)
    set(KORVAN_FUZZ_BUILD ${CMAKE_BINARY_DIR}/fuzz)
    # Always handed to the inner build, which rebuilds only what changed.
    ExternalProject_Add(korvan_fuzz_build
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${KORVAN_FUZZ_BUILD}
      CMAKE_GENERATOR Ninja
      CMAKE_ARGS -DKORVAN_FUZZ=ON -DKORVAN_TESTS=OFF -DCMAKE_BUILD_TYPE=
                 -DCMAKE_C_COMPILER=${KORVAN_CLANG} -DCMAKE_CXX_COMPILER=${KORVAN_CLANGXX}
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${KORVAN_FUZZ_BUILD} --target korvan_fuzzers
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      USES_TERMINAL_BUILD ON)
  endif()
endif()

# Called once at the end of the top-level list: the table tools/fuzz reads
# (name, program, longest input, seed folder, dictionary or "-").
function(korvan_fuzz_manifest)
  if(KORVAN_FUZZ)
    get_property(lines GLOBAL PROPERTY KORVAN_FUZZ_MANIFEST)
    list(JOIN lines "\n" text)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.tsv CONTENT "${text}\n" @ONLY)
  endif()
endfunction()
