# What scripts/run and scripts/live share, sourced by both from the
# checkout's root: the client's build and whether a window can be shown.

# Configures build/gcc (RelWithDebInfo with GCC, as the test lane does) and
# builds the targets named.
build_gcc_targets() {
  cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null &&
    cmake --build build/gcc -j "$(nproc)" --target "$@"
}

# macOS always has one; elsewhere an X or Wayland display must be named.
has_display() {
  [ "$(uname -s)" = Darwin ] || [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]
}
