# What scripts/run, scripts/live and scripts/test share, sourced from the
# checkout's root: the GCC build's configuration, a build that ends with the
# script however the script is ended, the processes under a process, and
# whether a window can be shown.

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
# ended, but `wait` gives way to it at once. The job stays in the script's
# process group, so that a signal to the whole group (SIGKILL among them,
# which no trap sees) ends cmake and ninja with the script; ninja starts
# each compiler in a group of its own, which ends with the file it
# compiles.
build_in_background() {
  build_gcc_targets "$@" &
  build_pid=$!
  local status=0
  wait "$build_pid" || status=$?
  build_pid=''
  return "$status"
}

# Ends the build of build_in_background, if one is under way (the script
# was interrupted while it waited): SIGTERM to the job and every process
# under it (ninja ends the compilers it started), up to five seconds for
# them to go, then SIGKILL to those left.
end_build() {
  [ -n "$build_pid" ] || return 0
  local pids
  pids=("$build_pid" $(descendants "$build_pid"))
  kill -TERM "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 1 50); do [ -n "$(living "${pids[@]}")" ] || break; sleep 0.1; done
  kill -KILL "${pids[@]}" 2>/dev/null || true
  wait "$build_pid" 2>/dev/null || true
  build_pid=''
}

# Every process under the given ones that has not ended, depth first, from
# one look at the process table (the look's own processes left out).
descendants() {
  local self=$BASHPID
  ps -A -o pid= -o ppid= -o stat= | awk -v roots="$*" -v self="$self" '
    $1 != self && $3 !~ /^Z/ { below[$2] = below[$2] " " $1 }
    function walk(pid,   n, i, child) {
      n = split(below[pid], child, " ")
      for (i = 1; i <= n; i++) { print child[i]; walk(child[i]) }
    }
    END { n = split(roots, root, " "); for (i = 1; i <= n; i++) walk(root[i]) }'
}

# Those of the processes given that have not ended (a zombie has).
living() {
  [ $# -gt 0 ] || return 0
  local IFS=,
  ps -o pid= -o stat= -p "$*" | awk '$2 !~ /^Z/ { print $1 }' || true
}

# macOS always has one; elsewhere an X or Wayland display must be named.
has_display() {
  [ "$(uname -s)" = Darwin ] || [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]
}
