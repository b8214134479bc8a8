#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test (unit, CLI, end-to-end,
# soak), the fuzz targets, and the test suite again under the sanitizers. Prints each
# stage's wall time and the total at the end.
#
# Three builds, each compiling JUCE once, all through one compiler cache
# (compiler-cache.sh): Release (build/), clang with AddressSanitizer + UBSan holding
# both the sanitized test suite and the fuzz targets (build-asan/), ThreadSanitizer
# for the concurrency tests (build-tsan/). The fuzz runs use one core each; they run
# beside the ThreadSanitizer stage, never beside the suites with end-to-end timing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TACHYFRAME_BUILD_DIR:-$root/build}"
source "$root/scripts/stages.sh"
summary_owner=0
[ -n "${TACHYFRAME_STAGE_OWNER:-}" ] || { summary_owner=1; export TACHYFRAME_STAGE_OWNER=1; }
trap '[ "$summary_owner" -eq 0 ] || stage_summary' EXIT

build_asan() {
  source "$root/scripts/sanitizer-build.sh"
  configure_asan_build && cmake --build "$asan_build" -j"$(nproc)"
}

stage setup bash "$root/scripts/setup.sh"
# A JACK server killed without its shutdown (a session's end, a timed-out test) leaves
# its entry in JACK's registry in /dev/shm, which has room for eight. With no server
# running on the machine, the tests start from a clean registry.
if ! pgrep -x jackd > /dev/null && ! pgrep -x jackdbus > /dev/null; then
  rm -f /dev/shm/jack-shm-registry /dev/shm/jack_sem.* /dev/shm/jack-[0-9]* 2> /dev/null || true
fi
stage build-release bash "$root/scripts/build.sh"
stage test-release bash -c "cd '$build' && ctest --output-on-failure -j$(nproc) --timeout 900"
stage build-asan build_asan
stage_bg fuzz bash "$root/scripts/fuzz.sh"
tsan_status=0
stage tsan bash "$root/scripts/sanitize.sh" tsan || tsan_status=$?
stage_wait fuzz
[ "$tsan_status" -eq 0 ] || exit "$tsan_status"
stage test-asan bash "$root/scripts/sanitize.sh" asan
# Last, so a formatting slip never keeps the tests from running: the C++ lines
# changed since $TACHYFRAME_FORMAT_BASE (default the previous commit) against .clang-format.
stage format-check bash "$root/scripts/format-check.sh"
