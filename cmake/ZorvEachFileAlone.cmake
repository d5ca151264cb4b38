# The initial cache (cmake -C) of the build that checks that each source
# file compiles on its own, as the build without unity batches compiles it:
# a file that compiles only inside its batch, after another that includes,
# declares or brings into scope (a using-directive) what it uses, fails
# there. No unity batches, no precompiled header (which holds much of what
# a file might forget to include). A compile only checks its file
# (-fsyntax-only) and leaves an empty object; its dependencies are written
# as usual, so that ninja checks a file again only once it or a header it
# reads has changed, and a compiler cache serves a check it has seen. Links
# and archives only touch their output. scripts/test builds every target
# this way in build/alone.
set(ZORV_UNITY_BUILD OFF CACHE BOOL "")
set(ZORV_TEST_PCH OFF CACHE STRING "")
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILE_OBJECT
    "<CMAKE_${lang}_COMPILER> <DEFINES> <INCLUDES> <FLAGS> -fsyntax-only <SOURCE> && touch <OBJECT>" CACHE STRING "")
  foreach(rule LINK_EXECUTABLE CREATE_SHARED_LIBRARY CREATE_SHARED_MODULE ARCHIVE_CREATE ARCHIVE_APPEND ARCHIVE_FINISH)
    set(CMAKE_${lang}_${rule} "touch <TARGET>" CACHE STRING "")
  endforeach()
endforeach()
