# Runs a fuzz target once over its seed corpus and fails unless the
# functions it covered include some in each of COVERED_DIRS: the folders of
# the project libraries it links, whose code the fuzzer must see to be
# guided through it. The folders are named from the project's root
# (library_coverage_match.cmake).
#   cmake -DTARGET=<fuzz target> -DCORPUS=<seed corpus folder> -DSYMBOLIZER=<llvm-symbolizer>
#         -DCOVERED_DIRS=<folder;...> -P library_coverage_check.cmake
# Symbols without inlined frames or demangling are found several times
# faster, and name the source file all the same.
set(options "external_symbolizer_path=${SYMBOLIZER}:symbolize_inline_frames=0:demangle=0")
if(DEFINED ENV{ASAN_OPTIONS} AND NOT "$ENV{ASAN_OPTIONS}" STREQUAL "")
  set(options "$ENV{ASAN_OPTIONS}:${options}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "ASAN_OPTIONS=${options}" ${TARGET} -runs=0 -print_coverage=1 ${CORPUS}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TARGET} ended with ${status}:\n${output}")
endif()
string(REGEX MATCH "INFO: Loaded 1 modules +\\(([0-9]+) inline 8-bit counters\\)" loaded "${output}")
message(STATUS "coverage points: ${CMAKE_MATCH_1}")
set(missing "")
include(${CMAKE_CURRENT_LIST_DIR}/library_coverage_match.cmake)
foreach(dir IN LISTS COVERED_DIRS)
  zorv_covered_functions("${output}" "${dir}" count)
  message(STATUS "${dir}: ${count} functions covered")
  if(count EQUAL 0)
    list(APPEND missing ${dir})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "no covered function in the sources of: ${missing}")
endif()
