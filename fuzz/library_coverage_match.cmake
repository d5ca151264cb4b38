# zorv_covered_functions(<output> <dir> <count>): how many COVERED_FUNC lines
# of a libFuzzer coverage report (-print_coverage=1) name a .cpp file right
# in <dir>, a folder named from the project's root. It is matched at the
# end of the source's path, whichever checkout compiled the object (the
# compiler cache may serve one made in another).
function(zorv_covered_functions output dir count)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${dir}")
  string(REGEX MATCHALL "\nCOVERED_FUNC: [^\n]*/${pattern}/[^/\n]+\\.cpp:[0-9]+" covered "${output}")
  list(LENGTH covered n)
  set(${count} ${n} PARENT_SCOPE)
endfunction()
