#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# into build-fuzz/ (or $TACHYFRAME_FUZZ_BUILD_DIR) and runs each from its seed corpus for
# a bounded time ($TACHYFRAME_FUZZ_SECONDS, default 60). Fails on any crash, leak,
# sanitizer report or timeout. Needs clang and libclang-rt-14-dev (scripts/setup.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TACHYFRAME_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${TACHYFRAME_FUZZ_SECONDS:-60}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTACHYFRAME_FUZZ=ON -DTACHYFRAME_BUILD_TESTS=OFF -DTACHYFRAME_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"$(nproc)" --target layout_fuzzer

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root"/tests/ui/fuzz/corpus/* "$work/"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$build/layout_fuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix="$build/" "$work"
echo "layout_fuzzer: ${seconds} s without a crash"
