#!/usr/bin/env bash
# End to end of Follow MTC, with no display, on a private JACK dummy server (48 kHz,
# real-time where the machine grants it): mtc_follow_check plays a MIDI Time Code
# master on the server's frame clock (quarter frames with +-2 ms of jitter: a roll, a
# locate while rolling, a stop with a full message) into `tachyframe-cli live
# --follow-mtc`, which connects the master's port to its mtc_in, and records live's
# LTC output 1 on the same clock. The checker's verdict (every frame the master's, to
# the frame, the frame starts' deviation from the master's line, lock and locate in
# time, stationary code after the stop) is the run's verdict, at 25 and 29.97 drop
# frame and JACK periods 256 and 1024, with +-2 ms of jitter, and at 25 fps also
# without (the frames then on the master's line to a sample).
#
# usage: e2e-follow-mtc.sh <path to tachyframe-cli> <path to mtc_follow_check>
# E2E_ARTIFACTS (optional): folder that receives each run's verdict.
# E2E_FOLLOW_PERIODS, E2E_FOLLOW_RATES (optional): the JACK periods and rates to run
#   (default "256 1024" and "25 29.97df").
# E2E_JACK_REALTIME (optional): 0 runs the JACK server without real-time scheduling.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cli="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
checker="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
periods="${E2E_FOLLOW_PERIODS:-256 1024}"
rates="${E2E_FOLLOW_RATES:-25 29.97df}"
artifacts_root="${E2E_ARTIFACTS:-}"

follow_run() (
  local period=$1 rate=$2 run=$3 jitter=$4
  export E2E_JACK_PERIOD="$period" E2E_JACK_REALTIME="${E2E_JACK_REALTIME:-1}" E2E_NO_DISPLAY=1
  [ -z "$artifacts_root" ] || export E2E_ARTIFACTS="$artifacts_root/$run"
  source "$here/e2e-common.sh" "$cli"

  step "live following MTC at period $period"
  "$cli" live --quiet --follow-mtc mtc-master:mtc --wait > "$work/live.out" 2> "$work/live.err" &
  live_pid=$!
  pids+=($live_pid)
  wait_for 'jack_lsp | grep -q "^Tachyframe MTC:mtc_in$"' 10 || fail "live has no mtc_in port: $(cat "$work/live.err")"

  step "master at $rate fps, jitter +-$jitter ms"
  status=0
  "$checker" --fps "$rate" --jitter "$jitter" --name mtc-master --timeout 60 > "$work/verdict.txt" 2>&1 || status=$?
  tee "$artifacts/verdict.txt" < "$work/verdict.txt"
  cp "$work/live.out" "$work/live.err" "$artifacts/" 2>/dev/null || true

  kill -TERM "$live_pid"
  wait "$live_pid" || fail "live exited with status $?"
  exit "$status"
)

summaries=()
verdict=0
for period in $periods; do
  for rate in $rates; do
    # Jittered MIDI Time Code, and at the first rate also exact (a DAW on the JACK
    # clock), whose frames must sit on the master's line to a sample.
    for jitter in 2 $([ "$rate" = "${rates%% *}" ] && echo 0); do
    run="p$period-$rate-j$jitter"
    out="$(mktemp)"
    status=0
    set +e
    follow_run "$period" "$rate" "$run" "$jitter" 2>&1 | tee "$out"
    status=${PIPESTATUS[0]}
    set -e
    summaries+=("$run: $(grep '^follow-mtc ' "$out" | head -n1 || echo "no verdict (status $status)")")
    [ "$status" -eq 0 ] || verdict=1
    rm -f "$out"
    done
  done
done

echo "--- summary"
printf '%s\n' "${summaries[@]}"
[ "$verdict" -eq 0 ] && echo "PASS" || echo "FAIL"
exit "$verdict"
