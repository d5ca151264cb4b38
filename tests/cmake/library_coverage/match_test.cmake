# The library coverage check's matching, on a report of a fuzz target whose
# objects were compiled in two checkouts (as a shared compiler cache serves
# them): each library folder counts its own functions, wherever the
# checkout lay, and no other folder's.
include(${FUZZ_DIR}/library_coverage_match.cmake)
set(report [[
INFO: Loaded 1 modules   (242975 inline 8-bit counters)
COVERED_FUNC: hits: 3 edges: 5/9 decode_frame /check/work/main/src/zorv_protocol/frame_codec.cpp:41
COVERED_FUNC: hits: 1 edges: 2/4 read_lane /work/other-clone/src/zorv_protocol/lanes.cpp:12
COVERED_FUNC: hits: 7 edges: 7/7 parse_value /work/other-clone/src/zorv_json/reader.cpp:88
COVERED_FUNC: hits: 2 edges: 1/3 helper /work/main/src/zorv_json_extra/helper.cpp:5
COVERED_FUNC: hits: 2 edges: 1/3 header_only /work/main/src/zorv_core/sim.hpp:5
]])
foreach(case "src/zorv_protocol=2" "src/zorv_json=1" "src/zorv_core=0" "tools/zorv_probe=0")
  string(REPLACE "=" ";" parts "${case}")
  list(GET parts 0 dir)
  list(GET parts 1 expected)
  zorv_covered_functions("${report}" "${dir}" count)
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "${dir}: ${count} functions covered, expected ${expected}")
  endif()
endforeach()
message(STATUS "library coverage matching: as expected")
