#!/usr/bin/env bash
# End-to-end timing of the MIDI Time Code on the app's JACK MIDI port, headless: the
# app on a private Xvfb display and JACK dummy server (48 kHz, real-time where the
# machine grants it) at periods 256 and 1024; LTC made by tachyframe-cli is played
# with jack-play into the app's input and, side by side, into mtc_timing_recorder,
# whose MIDI input is connected to the app's port "Tachyframe MTC:mtc_out". The
# recorder times every quarter frame against the LTC on the server's frame clock,
# xruns included; its verdict is this script's verdict.
#
# Every run meets xruns: xrun_injector feeds the app's input 2 and holds up three
# cycles of the app at 2.5, 4.5 and 8.5 s into the recording, and three times in a
# burst from 6.5 s. The recorder watches the app's output 1 from a second client, which
# loses the cycles the app lost, so it knows where the app's MTC was damaged.
#
# One more run plays worn code (made by worn_ltc_writer): dropouts of 1 frame, 5
# frames and 0.6 s, all shorter than the app's default freewheel, and one frame with
# a wrong minute. The MTC must run on across the dropouts and never name the bad frame.
#
# usage: e2e-mtc.sh <path to Tachyframe> <path to tachyframe-cli> <path to mtc_timing_recorder>
#                   <path to worn_ltc_writer> <path to xrun_injector>
# E2E_ARTIFACTS (optional): folder that receives each run's summary and recordings.
# E2E_MTC_PERIODS, E2E_MTC_RATES (optional): the JACK periods and LTC rates to run
#   (default "256 1024" and "25 29.97").
# E2E_MTC_WORN (optional): 0 leaves the worn run out.
# E2E_JACK_REALTIME (optional): 0 runs the JACK server without real-time scheduling.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
app_path="$1"
source "$here/e2e-table.sh"
cli="$(abs_path "$2")"
recorder="$(abs_path "$3")"
worn_writer="$(abs_path "$4")"
injector="$(abs_path "$5")"
periods="${E2E_MTC_PERIODS:-256 1024}"
rates="${E2E_MTC_RATES:-25 29.97}"
record_seconds=10
artifacts_root="${E2E_ARTIFACTS:-}"

# shellcheck disable=SC2086
generate_ltc "$cli" 30 $rates

# The worn code, at 25 fps. The recording begins about when the player starts and the
# app's MTC a second or so later: everything here falls within the judged stretch.
worn_label=01:07:04:12
"$worn_writer" --fps 25 --start 01:00:00:00 --seconds 30 \
  --drop 01:00:03:00+1 --bad 01:00:04:12=7 --drop 01:00:05:12+5 --drop 01:00:07:00+15 \
  "$ltc_dir/ltc-worn.wav"

# One timed run of the app at a JACK period and an LTC rate; its status is the
# recorder's. Runs in a subshell: e2e-common.sh starts its own Xvfb and JACK server at
# this period and stops them (and everything else it started) when the subshell ends.
timed_run() (
  local period=$1 rate=$2 run=$3 ltc=$4
  shift 4   # the rest are for the recorder
  export E2E_JACK_PERIOD="$period" E2E_JACK_REALTIME="${E2E_JACK_REALTIME:-1}"
  [ -z "$artifacts_root" ] || export E2E_ARTIFACTS="$artifacts_root/$run"
  source "$here/e2e-common.sh" "$app_path"

  step "app at period $period, LTC at $rate fps"
  launch
  wait_for 'jack_lsp | grep -q "^Tachyframe:in_1$"' 10 || fail "the app has no input port"
  wait_for 'jack_lsp | grep -q "^Tachyframe MTC:mtc_out$"' 10 || fail "the app has no MTC port"
  jack_lsp -t "Tachyframe MTC:mtc_out" | grep -q "midi" || fail "Tachyframe MTC:mtc_out is not a MIDI port"
  [ -z "$(jack_lsp -c "Tachyframe MTC:mtc_out" | sed 1d)" ] || fail "the MTC port was connected without being asked"

  # The capture latency the app's device reports (and schedules its MTC against).
  latency="$(jack_lsp -L Tachyframe:in_1 | awk '/total latency/ { print $4 }')"
  echo "input latency of the app: ${latency:-?} samples"
  "$recorder" --fps "$rate" --seconds "$record_seconds" --settle 1 --timeout 40 \
    --input-latency "${latency:-0}" --watch Tachyframe:out_1 "$@" \
    --name mtc-timing --save "$artifacts" > "$work/verdict.txt" 2>&1 &
  rec_pid=$!
  pids+=($rec_pid)
  wait_for 'jack_lsp | grep -q "^mtc-timing:mtc_in$"' 10 || fail "the recorder has no MIDI input: $(cat "$work/verdict.txt")"
  wait_for 'jack_lsp -c Tachyframe:out_1 | grep -q "mtc-timing-watch:in"' 10 || fail "the recorder does not watch the app"

  # The recording begins as the player is connected, a moment after the injector starts.
  # Injected xruns in every run (E2E_MTC_INJECT=0 leaves them out, to look at a run
  # without them).
  local blocks=""
  if [ "${E2E_MTC_INJECT:-1}" = 1 ]; then
    blocks="$(injector_blocks "$period" 2.5 4.5 burst=6.5 8.5)"
  fi
  # shellcheck disable=SC2086
  start_injector mtc "$injector" Tachyframe:in_2 $blocks

  # Zero-order hold: at equal rates the samples pass unchanged.
  jack-play -b 262144 -c 3 "$ltc" > "$work/play.log" 2>&1 &
  player=$!
  pids+=($player)
  # jack-play names its client after its process.
  wait_for "jack_lsp | grep -q '^jack-play-$player:out_1\$'" 10 || fail "jack-play has no port"
  # The recorder is connected first, so it sees the MTC start: the app hears no code
  # before the recording runs. (set -e does not reach in here: the caller tests the status.)
  jack_connect "Tachyframe MTC:mtc_out" mtc-timing:mtc_in || fail "cannot connect the MTC port"
  jack_connect "jack-play-$player:out_1" mtc-timing:ltc_in || fail "cannot connect the LTC to the recorder"
  jack_connect "jack-play-$player:out_1" Tachyframe:in_1 || fail "cannot connect the LTC to the app"

  rec_status=0
  wait "$rec_pid" || rec_status=$?
  stop_injector
  tee "$artifacts/verdict.txt" < "$work/verdict.txt"

  click_close "$window"
  wait_exit "$app_pid" "$window"
  exit "$rec_status"
)

# run_and_judge <run name> <period> <rate> <LTC file> [recorder options...]
run_and_judge() {
  local run=$1 period=$2 rate=$3 ltc=$4 line xruns
  shift 4
  run_row "$run" timed_run "$period" "$rate" "$run" "$ltc" "$@"
  line="$(grep '^mtc-timing ' "$ltc_dir/$run.txt" | head -n1)"
  xruns="$(sed -n 's/^mtc-timing .* xruns=\([0-9]*\) .*/\1/p' "$ltc_dir/$run.txt" | head -n1)"
  summaries+=("$run: realtime=$(row_realtime "$run") xruns=${xruns:-?} injected: $(row_injected "$run") ${line:-no verdict (status $status)}")
}

for period in $periods; do
  for rate in $rates; do
    run_and_judge "p$period-$rate" "$period" "$rate" "$ltc_dir/ltc-$rate.wav"
  done
done
if [ "${E2E_MTC_WORN:-1}" != 0 ]; then
  run_and_judge "p1024-25-worn" 1024 25 "$ltc_dir/ltc-worn.wav" --dropouts 3 --bad-label "$worn_label"
fi

end_table
