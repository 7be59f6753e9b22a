# Trace output (the print routine, the trace window's log and line index,
# the working record) and the value display writers, with their tests.
# Included from CMakeLists.txt.
target_sources(KorvanASN_runtime PRIVATE
  src/trace/trace_output.cpp
  src/trace/trace_window.cpp
  src/trace/display.cpp
  src/trace/trace_records.cpp
  src/ber_trace_value.cpp)
if(WIN32)
  target_sources(KorvanASN_runtime PRIVATE src/trace/trace_window_win32.cpp)
  target_link_libraries(KorvanASN_runtime PUBLIC user32)
else()
  target_sources(KorvanASN_runtime PRIVATE src/trace/trace_window_native.cpp)
endif()

korvan_test(KorvanASN_trace_tests
  SOURCES
    tests/trace/display_test.cpp
    tests/trace/trace_output_test.cpp
    tests/trace/trace_records_test.cpp
    tests/trace/traced_codecs_test.cpp
  LIBS KorvanASN_runtime)

# Through the exports (its own program: the trace flag, once added, stays).
korvan_test(KorvanASN_api_trace_tests
  SOURCES tests/trace/api_trace_test.cpp
  LIBS KorvanASN_v20 KorvanIO_v20)
