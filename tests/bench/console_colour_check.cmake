# Runs a benchmark program twice with its output to a pipe, as into a log:
# without a colour setting it must write no colour codes (escape
# characters); with --benchmark_color=true it must write some, as on a
# terminal.
#   cmake -DPROGRAM=<bench program> [-DFILTER=<benchmark filter>] -P console_colour_check.cmake
unset(ENV{BENCHMARK_COLOR})
set(args --benchmark_min_time=0.01)
if(FILTER)
  list(APPEND args "--benchmark_filter=${FILTER}")
endif()
string(ASCII 27 escape)

foreach(colour IN ITEMS default true)
  set(run_args ${args})
  if(colour STREQUAL "true")
    list(APPEND run_args --benchmark_color=true)
  endif()
  execute_process(COMMAND ${PROGRAM} ${run_args}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${run_args} ended with ${status}:\n${output}${errors}")
  endif()
  string(FIND "${output}${errors}" "${escape}" at)
  if(colour STREQUAL "default" AND NOT at EQUAL -1)
    string(REPLACE "${escape}" "<ESC>" shown "${output}")
    message(FATAL_ERROR "${PROGRAM} wrote colour codes into a pipe:\n${shown}")
  elseif(colour STREQUAL "true" AND at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} --benchmark_color=true wrote no colour codes:\n${output}")
  endif()
endforeach()
