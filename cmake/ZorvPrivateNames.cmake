# Names private to a source file (its unnamed namespace) must be unique
# within the file's target: the build compiles a target's sources in
# batches (CMake's unity build), where two such names would meet. The
# manifest lists every C++ source of every target; the test private_names
# (tools/private_names) reads it and fails on a name two files share.

# zorv_write_private_names_manifest(<file>): one line per source, the
# target's name, a tab and the source's absolute path.
function(zorv_write_private_names_manifest file)
  _zorv_all_targets(${PROJECT_SOURCE_DIR} targets)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.cpp$" AND NOT source MATCHES "^\\$<")
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
        string(APPEND lines "${target}\t${path}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${file}.new "${lines}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endfunction()
