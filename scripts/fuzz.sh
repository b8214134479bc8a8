#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/targets.cmake) with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer into the sanitizer build (build-asan/, shared with
# sanitize.sh; see sanitizer-build.sh) and runs each for $TACHYFRAME_FUZZ_SECONDS seconds
# (default 60; layout and xml_guard half that each) from a scratch copy of its seed corpus and regression inputs, from a fixed
# seed ($TACHYFRAME_FUZZ_SEED, default 1) so a run can be repeated.
# $TACHYFRAME_FUZZ_TARGETS (e.g. "html settings") runs only those; $TACHYFRAME_FUZZ_JOBS
# (default 1) targets run side by side, each on one core.
# Prints one line per target:
#   <target>: <executions> execs, <exec/s> exec/s, clean
# and fails when any target crashed, leaked, timed out or tripped a sanitizer; the input
# that did it is kept in the build directory as <target>-crash-*, -leak-*, -timeout-*.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/sanitizer-build.sh"
build="$asan_build"
seconds="${TACHYFRAME_FUZZ_SECONDS:-60}"
seed="${TACHYFRAME_FUZZ_SEED:-1}"
jobs="${TACHYFRAME_FUZZ_JOBS:-1}"

all_targets="$(sed -n 's/^set(tachyframe_fuzz_targets \(.*\))$/\1/p' "$root/tests/fuzz/targets.cmake")"
targets="${TACHYFRAME_FUZZ_TARGETS:-$all_targets}"
[ -n "$targets" ] || { echo "fuzz.sh: no targets found in tests/fuzz/targets.cmake" >&2; exit 1; }

configure_asan_build
build_targets=()
for t in $targets; do build_targets+=(--target "${t}_fuzzer"); done
cmake --build "$build" -j"$(nproc)" "${build_targets[@]}"

# Largest input each target is given; its seeds are far smaller except the processor's.
max_len_for() {
  case "$1" in
    processor) echo 32768 ;;
    timecode_text) echo 4096 ;;
    # Every trap the guard knows fits in a few kilobytes (1 001 levels take 3 KB).
    xml_guard) echo 8192 ;;
    *) echo 16384 ;;
  esac
}

# Seconds each target runs. The layout target builds the whole front panel per input
# (a few dozen a second) and shares its time with xml_guard, which reads layouts the
# same way without building components, so the stage takes as long as before.
seconds_for() {
  case "$1" in
    layout|xml_guard) echo $(( (seconds + 1) / 2 )) ;;
    *) echo "$seconds" ;;
  esac
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/fuzz-logs"

# Runs one target and leaves its summary line in $work/summary-<target>.
fuzz_one() {
  local t="$1" dir="$root/tests/fuzz/$1" corpus="$work/corpus-$1" log="$build/fuzz-logs/$1.log"
  # Whatever a target saves (the processor's own settings) stays in a scratch folder of its own.
  export HOME="$work/home-$t" XDG_CONFIG_HOME="$work/home-$t/.config"
  mkdir -p "$HOME" "$corpus"
  cp "$dir"/corpus/* "$corpus/"
  if [ -d "$dir/regressions" ]; then cp "$dir"/regressions/* "$corpus/" 2>/dev/null || true; fi

  local time
  time="$(seconds_for "$t")"
  echo "== $t: ${time} s from seed $seed ($(ls "$corpus" | wc -l) inputs to start from; log $log)"
  local status=0
  "$build/${t}_fuzzer" -seed="$seed" -max_total_time="$time" -max_len="$(max_len_for "$t")" \
    -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/$t-" \
    "$corpus" >"$log" 2>&1 || status=$?

  local execs rate line
  execs="$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *\([0-9]*\).*/\1/p' "$log" | tail -n1)"
  if [ "$status" -eq 0 ] && [ -n "$execs" ] && ! grep -q -e '^==[0-9]*==ERROR' -e 'runtime error:' "$log"; then
    line="$t: $execs execs, $rate exec/s, clean"
  else
    tail -n 80 "$log"
    line="$t: ${execs:-?} execs, ${rate:-?} exec/s, FAILED (exit $status; see $log and $build/$t-*)"
  fi
  echo "$line" > "$work/summary-$t"
  echo "$line"
}

running=0
for t in $targets; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
wait

echo "== fuzzing summary (seed $seed, ${seconds} s each, layout and xml_guard half that)"
failed=()
for t in $targets; do
  line="$(cat "$work/summary-$t" 2>/dev/null || echo "$t: FAILED (no result)")"
  echo "$line"
  case "$line" in *", clean") ;; *) failed+=("$t") ;; esac
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]}" >&2
  exit 1
fi
