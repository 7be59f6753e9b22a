# The constraint checker (list interpreter, check walk, table constraints and
# relations, ISO 8601 time values), the compare walker, and their tests.
# Included from CMakeLists.txt.
target_sources(KorvanASN_runtime PRIVATE
  src/constraints/value_access.cpp
  src/constraints/constraint_list.cpp
  src/constraints/value_checks.cpp
  src/constraints/alphabet_checks.cpp
  src/constraints/inner_checks.cpp
  src/constraints/time_values.cpp
  src/constraints/relations.cpp
  src/constraints/open_types.cpp
  src/constraints/check_walk.cpp
  src/compare/compare_walker.cpp)

korvan_test(KorvanASN_constraint_tests
  SOURCES
    tests/constraints/list_interpreter_test.cpp
    tests/constraints/value_checks_test.cpp
    tests/constraints/alphabet_test.cpp
    tests/constraints/inner_and_walk_test.cpp
    tests/constraints/library_table_test.cpp
    tests/constraints/time_values_test.cpp
    tests/constraints/open_types_test.cpp
  LIBS KorvanASN_runtime)
