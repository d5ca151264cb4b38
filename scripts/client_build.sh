# What scripts/run, scripts/live and scripts/test share, sourced from the
# checkout's root: the GCC build's configuration and whether a window can be
# shown.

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

# macOS always has one; elsewhere an X or Wayland display must be named.
has_display() {
  [ "$(uname -s)" = Darwin ] || [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]
}
