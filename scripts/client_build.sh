# What scripts/run, scripts/live and scripts/test share, sourced from the
# checkout's root: the GCC build's configuration, a build that a signal to
# the script ends at once, and whether a window can be shown.

# build/gcc is configured the same way by all three, so that whichever runs
# first builds what the others reuse: GCC, RelWithDebInfo, without line
# tables (a failure is found again, with its report, in the sanitizer
# builds of scripts/test), linked with lld (on Linux; macOS keeps its own
# linker), each test program run whole. Line tables, the default linker and
# one process per test case each cost a minute or more on two cores.
# Further settings (scripts/test's test data) are given as arguments.
configure_gcc() {
  local linker=()
  [ "$(uname -s)" = Darwin ] || linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
  cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DZORV_DEBUG_INFO=none ${linker[@]+"${linker[@]}"} -DZORV_TEST_EACH_CASE=OFF \
    "$@" >/dev/null
}

# Configures build/gcc and builds the targets named.
build_gcc_targets() {
  configure_gcc && cmake --build build/gcc -j "$(nproc)" --target "$@"
}

# The build that build_in_background started and has not seen end, for
# end_build.
build_pid=''

# Builds the targets named as build_gcc_targets does, and returns its
# status, but as a job in the background that the script waits for: the
# shell runs a signal's trap only once a command in the foreground has
# ended, but `wait` gives way to it at once. The job leads a process group
# of its own (monitor mode, on for its start alone), so that end_build can
# end cmake and ninja with it; ninja ends the compilers it started.
build_in_background() {
  set -m
  build_gcc_targets "$@" &
  build_pid=$!
  set +m
  local status=0
  wait "$build_pid" || status=$?
  build_pid=''
  return "$status"
}

# Ends the build of build_in_background, if one is under way (the script
# was interrupted while it waited): SIGTERM to its process group, up to five
# seconds for the group to go, then SIGKILL.
end_build() {
  [ -n "$build_pid" ] || return 0
  kill -TERM -- "-$build_pid" 2>/dev/null || true
  for _ in $(seq 1 50); do group_living "$build_pid" || break; sleep 0.1; done
  kill -KILL -- "-$build_pid" 2>/dev/null || true
  wait "$build_pid" 2>/dev/null || true
  build_pid=''
}

# Whether a process of group $1 has not ended. Zombies have: one whose
# parent ended before it waits for the system to reap it, which may take a
# second, and `kill -0` counts it.
group_living() {
  ps -A -o pgid= -o stat= | awk -v group="$1" '$1 == group && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

# macOS always has one; elsewhere an X or Wayland display must be named.
has_display() {
  [ "$(uname -s)" = Darwin ] || [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]
}
