#!/usr/bin/env bash
# What the end-to-end scripts that run a table of timed runs share (MTC, jam sync,
# live): paths, the LTC files they play, one row's run with its retry, the fields
# every row reports and the summary at the end. Sourced at the top of such a script;
# it starts nothing (each run sources e2e-common.sh in a subshell for its own display
# and JACK server).
#
# Sets ltc_dir (a folder removed on exit), summaries and verdict.

# abs_path <path>: the path made absolute (the scripts cd into folders of their own).
abs_path() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }

ltc_dir="$(mktemp -d)"
trap 'rm -rf "$ltc_dir"' EXIT
summaries=()
verdict=0

# generate_ltc <cli> <seconds> <rates...>: writes $ltc_dir/ltc-<rate>.wav for each rate
# (24, 25, 29.97 or 30), from 01:00:00:00.
generate_ltc() {
  local cli=$1 seconds=$2 rate
  shift 2
  declare -A cli_fps=([25]=25 [29.97]=30df [24]=24 [30]=30)
  for rate in "$@"; do
    [ -n "${cli_fps[$rate]:-}" ] || { echo "FAIL: unknown rate $rate" >&2; exit 1; }
    "$cli" generate --fps "${cli_fps[$rate]}" --start 01:00:00:00 --seconds "$seconds" "$ltc_dir/ltc-$rate.wav"
  done
}

# run_row <run name> <command...>: runs the command (a run in a subshell), shown as it
# happens and kept in $ltc_dir/<run>.txt; sets status to its exit status. A recorder
# gives no verdict (status 3) only when the recording itself came out too short to
# judge: such a run is tried once more.
run_row() {
  local run=$1 out="$ltc_dir/$1.txt" started attempt
  shift
  for attempt in 1 2; do
    started=$SECONDS
    set +e
    "$@" 2>&1 | tee "$out"
    status=${PIPESTATUS[0]}
    set -e
    echo "--- $run took $(( SECONDS - started )) s (status $status)"
    [ "$status" -eq 3 ] || break
    echo "--- $run: too little recorded to judge (attempt $attempt)"
  done
  [ "$status" -eq 0 ] || verdict=1
}

# row_realtime <run>, row_injected <run> [injector label]: what a run's output says of
# its JACK server's scheduling and of the xruns its injector made.
row_realtime() {
  local r
  r="$(sed -n 's/^JACK_DEFAULT_SERVER=.* realtime=//p' "$ltc_dir/$1.txt" | tail -n1)"
  echo "${r:-?}"
}
row_injected() {
  local r
  r="$(sed -n "s/^injector-${2:-[a-z]*}: xrun-injector //p" "$ltc_dir/$1.txt" | tail -n1)"
  echo "${r:-none}"
}

# end_table: prints every row's summary and the verdict, and exits with it.
end_table() {
  echo "--- summary"
  printf '%s\n' "${summaries[@]}"
  [ "$verdict" -eq 0 ] && echo "PASS" || echo "FAIL"
  exit "$verdict"
}
