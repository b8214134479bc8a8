# Sourced by fuzz.sh and sanitize.sh: configures the one clang build that holds both
# the libFuzzer targets and the test suite, with AddressSanitizer and
# UndefinedBehaviorSanitizer, so JUCE and the program are compiled once for both.
# Sets asan_build to its folder (build-asan/, or $TACHYFRAME_ASAN_BUILD_DIR).
# Needs clang and libclang-rt-14-dev (scripts/setup.sh).
asan_build="${TACHYFRAME_ASAN_BUILD_DIR:-${TACHYFRAME_FUZZ_BUILD_DIR:-$root/build-asan}}"
source "$root/scripts/compiler-cache.sh"
configure_asan_build() {
  mkdir -p "$asan_build"
  cmake -S "$root" -B "$asan_build" "${ccache_cmake_args[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTACHYFRAME_SANITIZE=address,undefined -DTACHYFRAME_FUZZ=ON \
    -DTACHYFRAME_BUILD_TESTS=ON -DTACHYFRAME_BUILD_BENCHMARKS=OFF > "$asan_build/configure.log" 2>&1 \
    || { cat "$asan_build/configure.log"; return 1; }
}
