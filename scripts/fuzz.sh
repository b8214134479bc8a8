#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/targets.cmake) with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer into build-fuzz/ (or $TACHYFRAME_FUZZ_BUILD_DIR) and runs
# each for $TACHYFRAME_FUZZ_SECONDS seconds (default 60) from a scratch copy of its seed
# corpus and regression inputs, from a fixed seed ($TACHYFRAME_FUZZ_SEED, default 1) so a
# run can be repeated. $TACHYFRAME_FUZZ_TARGETS (e.g. "html settings") runs only those.
# Prints one line per target:
#   <target>: <executions> execs, <exec/s> exec/s, clean
# and fails when any target crashed, leaked, timed out or tripped a sanitizer; the input
# that did it is kept in the build directory as <target>-crash-*, -leak-*, -timeout-*.
# Needs clang and libclang-rt-14-dev (scripts/setup.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TACHYFRAME_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${TACHYFRAME_FUZZ_SECONDS:-60}"
seed="${TACHYFRAME_FUZZ_SEED:-1}"

all_targets="$(sed -n 's/^set(tachyframe_fuzz_targets \(.*\))$/\1/p' "$root/tests/fuzz/targets.cmake")"
targets="${TACHYFRAME_FUZZ_TARGETS:-$all_targets}"
[ -n "$targets" ] || { echo "fuzz.sh: no targets found in tests/fuzz/targets.cmake" >&2; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTACHYFRAME_FUZZ=ON -DTACHYFRAME_BUILD_TESTS=OFF -DTACHYFRAME_BUILD_BENCHMARKS=OFF
build_targets=()
for t in $targets; do build_targets+=(--target "${t}_fuzzer"); done
cmake --build "$build" -j"$(nproc)" "${build_targets[@]}"

# Largest input each target is given; its seeds are far smaller except the processor's.
max_len_for() {
  case "$1" in
    processor) echo 32768 ;;
    timecode_text) echo 4096 ;;
    *) echo 16384 ;;
  esac
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Whatever the targets save (the processor's own settings) stays in the scratch folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/fuzz-logs"

failed=()
summary=()
for t in $targets; do
  dir="$root/tests/fuzz/$t"
  corpus="$work/corpus-$t"
  mkdir -p "$corpus"
  cp "$dir"/corpus/* "$corpus/"
  if [ -d "$dir/regressions" ]; then cp "$dir"/regressions/* "$corpus/" 2>/dev/null || true; fi
  log="$build/fuzz-logs/$t.log"

  echo "== $t: ${seconds} s from seed $seed ($(ls "$corpus" | wc -l) inputs to start from; log $log)"
  status=0
  "$build/${t}_fuzzer" -seed="$seed" -max_total_time="$seconds" -max_len="$(max_len_for "$t")" \
    -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/$t-" \
    "$corpus" >"$log" 2>&1 || status=$?

  execs="$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *\([0-9]*\).*/\1/p' "$log" | tail -n1)"
  if [ "$status" -eq 0 ] && [ -n "$execs" ] && ! grep -q -e '^==[0-9]*==ERROR' -e 'runtime error:' "$log"; then
    summary+=("$t: $execs execs, $rate exec/s, clean")
  else
    tail -n 80 "$log"
    summary+=("$t: ${execs:-?} execs, ${rate:-?} exec/s, FAILED (exit $status; see $log and $build/$t-*)")
    failed+=("$t")
  fi
  echo "${summary[-1]}"
done

echo "== fuzzing summary (seed $seed, ${seconds} s each)"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]}" >&2
  exit 1
fi
