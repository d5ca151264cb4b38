# Runs a benchmark program that reports pairs of its benchmarks against
# each other (bench/ratio_reporter.hpp) with --benchmark_filter: the pairs
# whose two sides ran are reported, and a pair the filter left a side of
# out has no line at all, neither its comparison nor "not measured".
#   cmake -DPROGRAM=<bench program> -DFILTER=<benchmark filter> [-DREPORTED=<text of a line that must be there>]
#     -P filtered_summary_check.cmake
execute_process(COMMAND ${PROGRAM} --benchmark_min_time=0.01 "--benchmark_filter=${FILTER}"
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --benchmark_filter=${FILTER} ended with ${status}:\n${output}${errors}")
endif()
string(FIND "${output}" "not measured" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} --benchmark_filter=${FILTER} says a pair it left out was not measured:\n${output}")
endif()
if(REPORTED)
  string(FIND "${output}" "${REPORTED}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} --benchmark_filter=${FILTER} does not report '${REPORTED}':\n${output}")
  endif()
endif()
