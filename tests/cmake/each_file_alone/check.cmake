# The check that each file compiles on its own (cmake/ZorvEachFileAlone.cmake)
# on a fixture of two files, the second of which compiles only after the
# first: built in one unity batch the fixture builds, and the check fails
# naming the second file alone.
#   cmake -DFIXTURE=<fixture> -DSETTINGS=<ZorvEachFileAlone.cmake> -DWORK=<folder>
#         -DCXX=<compiler> -P check.cmake
file(REMOVE_RECURSE ${WORK})

function(build name)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${WORK}/${name} -G Ninja -DCMAKE_CXX_COMPILER=${CXX} ${ARGN}
    RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "the ${name} configure failed:\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/${name} -- -k 0
    RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(built ${built} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

build(batched -DZORV_UNITY_BUILD=ON)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the fixture does not build in one unity batch:\n${out}")
endif()

build(alone -C ${SETTINGS})
if(built EQUAL 0)
  message(FATAL_ERROR "the check passed a file that compiles only after another:\n${out}")
endif()
string(REGEX MATCHALL "FAILED: [^\n]*" failed "${out}")
if(NOT failed MATCHES "leans_on_first" OR failed MATCHES "brings_literals")
  message(FATAL_ERROR "the check failed other than on leans_on_first.cpp alone:\n${out}")
endif()
message(STATUS "each file alone: leans_on_first.cpp fails on its own, as it should")
file(REMOVE_RECURSE ${WORK})
