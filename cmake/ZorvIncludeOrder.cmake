# The order of the sub-folders of one area: a file may include the headers
# of its own folder and of the folders below it, never of a folder above
# it, so that each folder reads as a layer over the ones before it.
#
# zorv_check_include_order(<root> <prefix> <folders> <out>) reads every
# source and header under <root>/<folder> for each folder of the list
# <folders> (lowest first) and sets <out> to the broken rules, one line
# each: an include of "<prefix>/<folder>/..." whose folder stands later in
# the list than the including file's, or that names a folder not in it.
#
# Run as a script, it checks one area and fails on a broken rule:
#   cmake -DROOT=<dir> -DPREFIX=<include prefix> -DFOLDERS=<a,b,...> -P ZorvIncludeOrder.cmake

function(zorv_check_include_order root prefix folders out)
  set(broken "")
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" prefix_pattern "${prefix}")
  set(rank 0)
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE files LIST_DIRECTORIES false
      "${root}/${folder}/*.hpp" "${root}/${folder}/*.cpp" "${root}/${folder}/*.inc")
    list(SORT files)
    foreach(path IN LISTS files)
      file(STRINGS "${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"${prefix_pattern}/[^/\"]+/")
      file(RELATIVE_PATH shown "${root}" "${path}")
      foreach(line IN LISTS includes)
        string(REGEX MATCH "\"${prefix_pattern}/([^/\"]+)/([^\"]*)\"" _ "${line}")
        set(target_folder "${CMAKE_MATCH_1}")
        set(target "${prefix}/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
        list(FIND folders "${target_folder}" target_rank)
        if(target_rank EQUAL -1)
          list(APPEND broken "${prefix}/${shown} includes ${target}: folder ${target_folder} is not in the order (${folders})")
        elseif(target_rank GREATER rank)
          list(APPEND broken "${prefix}/${shown} includes ${target}: ${folder} lies below ${target_folder}")
        endif()
      endforeach()
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out} "${broken}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  string(REPLACE "," ";" FOLDERS "${FOLDERS}")
  zorv_check_include_order("${ROOT}" "${PREFIX}" "${FOLDERS}" broken)
  if(broken)
    list(JOIN broken "\n  " lines)
    message(FATAL_ERROR "layer rule broken:\n  ${lines}")
  endif()
endif()
