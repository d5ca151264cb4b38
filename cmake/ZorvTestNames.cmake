# Fails when a test program lists a case whose name carries the raw bytes
# of its parameter ("GetParam() = 80-byte object <...>"): such a name holds
# addresses and changes from run to run. A parameter type names its cases
# with a PrintTo of its own.
#   cmake -DPROGRAMS=<program,...> -P ZorvTestNames.cmake
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
set(unstable "")
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${program} --gtest_list_tests
    RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE listing)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests ended with ${status}:\n${listing}")
  endif()
  string(REGEX MATCHALL "[^\n]*GetParam\\(\\) = [0-9]+-byte object[^\n]*" found "${listing}")
  foreach(line IN LISTS found)
    string(REGEX REPLACE " *# *GetParam.*" "" line "${line}")
    string(STRIP "${line}" line)
    get_filename_component(shown ${program} NAME)
    list(APPEND unstable "${shown}: ${line}")
  endforeach()
endforeach()
if(unstable)
  list(LENGTH unstable count)
  list(JOIN unstable "\n  " lines)
  message(FATAL_ERROR "${count} test names carry their parameter's raw bytes:\n  ${lines}")
endif()
