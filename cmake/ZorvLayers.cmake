# The client library is split into one static library per area, so that the
# linker enforces the direction of dependencies. zorv_check_layers() runs
# once every target is defined and stops the configuration when a rule is
# broken.

# zorv_client_area(<area> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# defines the library zorv_client_<area> from the sources of its folder.
function(zorv_client_area area)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(zorv_client_${area} STATIC ${ARG_SOURCES})
  target_include_directories(zorv_client_${area} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zorv_client_${area} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/ZorvIncludeOrder.cmake)

# zorv_folder_order(<target> <folder>...): the sub-folders of the area the
# current CMakeLists.txt builds, lowest first (see ZorvIncludeOrder.cmake).
# An include that runs up the order stops the configuration, and stops the
# build of <target> when a later edit adds one.
function(zorv_folder_order target)
  set(root ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH prefix ${PROJECT_SOURCE_DIR}/src ${root})
  zorv_check_include_order(${root} ${prefix} "${ARGN}" broken)
  if(broken)
    list(JOIN broken "\n  " lines)
    message(FATAL_ERROR "layer rule broken:\n  ${lines}")
  endif()
  set(files "")
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE folder_files LIST_DIRECTORIES false
      ${root}/${folder}/*.hpp ${root}/${folder}/*.cpp ${root}/${folder}/*.inc)
    list(APPEND files ${folder_files})
  endforeach()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_include_order.stamp)
  list(JOIN ARGN "," folders)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DPREFIX=${prefix} -DFOLDERS=${folders}
            -P ${PROJECT_SOURCE_DIR}/cmake/ZorvIncludeOrder.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/ZorvIncludeOrder.cmake
    COMMENT "Checking the include order of ${prefix}"
    VERBATIM)
  add_custom_target(${target}_include_order DEPENDS ${stamp})
  add_dependencies(${target} ${target}_include_order)
endfunction()

# Direct link dependencies of a target, generator expressions unwrapped.
function(_zorv_direct_links target out)
  set(result "")
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libs ${target} ${prop})
    if(libs)
      foreach(lib IN LISTS libs)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
        if(NOT lib MATCHES "^\\$<" AND TARGET ${lib})
          list(APPEND result ${lib})
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Every target that `target` links, directly or through others.
function(_zorv_reachable target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    _zorv_direct_links(${current} links)
    foreach(lib IN LISTS links)
      get_target_property(aliased ${lib} ALIASED_TARGET)
      if(aliased)
        set(lib ${aliased})
      endif()
      if(NOT lib IN_LIST seen)
        list(APPEND seen ${lib})
        list(APPEND queue ${lib})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_zorv_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _zorv_all_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# zorv_forbid(<target> <forbidden>...): <target> must not reach any of them.
function(zorv_forbid target)
  if(NOT TARGET ${target})
    return()
  endif()
  _zorv_reachable(${target} reached)
  foreach(forbidden IN LISTS ARGN)
    if(forbidden IN_LIST reached)
      message(FATAL_ERROR "layer rule broken: ${target} links ${forbidden}")
    endif()
  endforeach()
endfunction()

function(zorv_check_layers)
  # The simulation state and the network have no window library; the state
  # does not know the network either: the network and the replay feed it
  # through the same functions.
  zorv_forbid(zorv_client_state PkgConfig::SDL2 zorv_client_platform zorv_client_net)
  zorv_forbid(zorv_client_net PkgConfig::SDL2 zorv_client_platform)
  # The HUD and the map draw on the canvas interface only.
  zorv_forbid(zorv_client_hud PkgConfig::SDL2)
  zorv_forbid(zorv_client_map PkgConfig::SDL2)
  # The platform area knows no other client area but common: the areas hand
  # it plain interfaces (the canvas, the playback device's renderer) and the
  # shell wires them together.
  if(TARGET zorv_client_platform)
    _zorv_reachable(zorv_client_platform reached)
    foreach(lib IN LISTS reached)
      if(lib MATCHES "^zorv_client_" AND NOT lib STREQUAL "zorv_client_common")
        message(FATAL_ERROR "layer rule broken: zorv_client_platform links ${lib}; it may link only zorv_client_common")
      endif()
    endforeach()
  endif()

  _zorv_all_targets(${PROJECT_SOURCE_DIR} all)
  foreach(target IN LISTS all)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    _zorv_direct_links(${target} links)
    # Only the platform area talks to the window library.
    if(target MATCHES "^zorv_client_" AND NOT target STREQUAL "zorv_client_platform"
        AND NOT target MATCHES "_tests$" AND "PkgConfig::SDL2" IN_LIST links)
      message(FATAL_ERROR "layer rule broken: ${target} links the window library; only zorv_client_platform may")
    endif()
    # The shell is on top: only the executable, the shell's own tests and the
    # benchmark of its network step link it.
    if("zorv_client_shell" IN_LIST links
        AND NOT target MATCHES "^(zorv_client_app|zorv_client_shell_tests|bench_drain)$")
      message(FATAL_ERROR "layer rule broken: ${target} links zorv_client_shell; nothing but the executable may")
    endif()
  endforeach()
endfunction()
