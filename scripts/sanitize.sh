#!/usr/bin/env bash
# Runs the tests under the sanitizers:
#   asan  the whole test suite (unit, GUI and end-to-end) built with clang,
#         AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (the build
#         that also holds the fuzz targets, see sanitizer-build.sh); any report stops
#         the test;
#   tsan  the concurrency tests (audio thread against the message thread, processor and
#         front panel; the MIDI and network senders' threads against the audio thread) built with
#         ThreadSanitizer into build-tsan/.
# Usage: sanitize.sh [asan|tsan|all]   (default all). Needs a set-up machine
# (scripts/setup.sh). Suppressions live in tests/sanitizers/, each with its reason.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
what="${1:-all}"
jobs="$(nproc)"
supp="$root/tests/sanitizers"
source "$root/scripts/sanitizer-build.sh"

run_asan() {
  local build="$asan_build"
  echo "=== AddressSanitizer + UndefinedBehaviorSanitizer: whole test suite ($build)"
  configure_asan_build
  cmake --build "$build" -j"$jobs"
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
  (cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 1800)
}

run_tsan() {
  local build="${TACHYFRAME_TSAN_BUILD_DIR:-$root/build-tsan}"
  echo "=== ThreadSanitizer: concurrency tests ($build)"
  cmake -S "$root" -B "$build" "${ccache_cmake_args[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTACHYFRAME_SANITIZE=thread -DTACHYFRAME_BUILD_BENCHMARKS=OFF
  cmake --build "$build" -j"$jobs" --target engine_tests editor_tests shell_midi_sender_tests net_out_thread_tests
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
  export HOME="$build/test-home"
  mkdir -p "$HOME"
  "$build/tests/engine_tests" --gtest_filter='Concurrency*'
  "$build/tests/editor_tests" --gtest_filter='EditorConcurrency*'
  "$build/tests/shell_midi_sender_tests" --gtest_filter='SenderThread*'
  "$build/tests/net_out_thread_tests"
}

case "$what" in
  asan) run_asan ;;
  tsan) run_tsan ;;
  all) run_tsan; run_asan ;;
  *) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac
