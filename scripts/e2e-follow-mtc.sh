#!/usr/bin/env bash
# End to end of Follow MTC, with no display, on a private JACK dummy server (48 kHz,
# real-time where the machine grants it), `tachyframe-cli live --follow-mtc` following:
#
#   - our own master: mtc_follow_check plays MIDI Time Code on the server's frame clock
#     (quarter frames with +-2 ms of jitter, or none: a roll, a locate while rolling, a
#     stop with a full message) into live, which connects the master's port to its
#     mtc_in, and records live's LTC output 1 on the same clock. Its verdict (every
#     frame the master's, to the frame; the frame starts' deviation from the master's
#     line; lock and locate in time; stationary code after the stop) is the run's. At
#     period 256: 25 fps jittered and exact (exact MIDI Time Code must put the frames
#     on the master's line to a sample), 29.97 drop frame jittered; at period 1024:
#     29.97 drop frame jittered;
#   - Ardour (ardour7-lua, scripts/ardour-mtc-master.lua) as the master, at 25 and
#     29.97 drop frame, period 256: its transport rolls from 01:00:00:00, locates while
#     rolling to 02:00:00:00 and stops; its MTC goes into live, and its own LTC output
#     is recorded beside live's: every frame of Ardour's LTC must be in live's output
#     with its time, and the offset of live's frame starts from Ardour's is reported.
#     Without ardour7-lua these runs are reported as not run.
#
# usage: e2e-follow-mtc.sh <path to tachyframe-cli> <path to mtc_follow_check>
# E2E_ARTIFACTS (optional): folder that receives each run's verdict.
# E2E_FOLLOW_RUNS (optional): which runs, of "p256-25-j2 p256-25-j0 p256-29.97df-j2
#   p1024-29.97df-j2 ardour-25 ardour-29.97df" (default all).
# E2E_JACK_REALTIME (optional): 0 runs the JACK server without real-time scheduling.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cli="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
checker="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
runs="${E2E_FOLLOW_RUNS:-p256-25-j2 p256-25-j0 p256-29.97df-j2 p1024-29.97df-j2 ardour-25 ardour-29.97df}"
lua_script="$here/ardour-mtc-master.lua"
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

# One run with Ardour as the master, at period 256.
ardour_run() (
  local rate=$1 run=$2
  export E2E_JACK_PERIOD=256 E2E_JACK_REALTIME="${E2E_JACK_REALTIME:-1}" E2E_NO_DISPLAY=1
  [ -z "$artifacts_root" ] || export E2E_ARTIFACTS="$artifacts_root/$run"
  source "$here/e2e-common.sh" "$cli"

  step "live following Ardour's MTC"
  "$cli" live --quiet --follow-mtc "ardour-master:MTC out" --wait > "$work/live.out" 2> "$work/live.err" &
  live_pid=$!
  pids+=($live_pid)
  wait_for 'jack_lsp | grep -q "^Tachyframe MTC:mtc_in$"' 10 || fail "live has no mtc_in port: $(cat "$work/live.err")"

  step "Ardour at $rate fps"
  ARDOUR_SESSION="$work/session" ARDOUR_FPS="$rate" ARDOUR_CLIENT=ardour-master \
    ARDOUR_READY="$work/ready" ARDOUR_GO="$work/go" ardour7-lua "$lua_script" > "$work/ardour.log" 2>&1 &
  ardour_pid=$!
  pids+=($ardour_pid)
  wait_for '[ -f "$work/ready" ]' 30 || fail "Ardour did not start: $(tail -n 5 "$work/ardour.log")"
  # Ardour may register its LTC port a while after its session is ready (seen on a
  # loaded 2-core machine): the checker connects to it once, so it starts after it.
  wait_for 'jack_lsp | grep -q "^ardour-master:LTC-Out$"' 30 \
    || fail "Ardour has no LTC port (its ports: $(jack_lsp | grep ardour | tr '\n' ' '); running: $(kill -0 "$ardour_pid" 2>/dev/null && echo yes || echo no)); its log ends: $(tail -n 20 "$work/ardour.log")"
  "$checker" --fps "$rate" --name follow-check --reference "ardour-master:LTC-Out" --seconds 20 --timeout 60 \
    > "$work/verdict.txt" 2>&1 &
  checker_pid=$!
  pids+=($checker_pid)
  wait_for 'jack_lsp -c follow-check:ref | grep -q "LTC-Out"' 20 || fail "the checker did not connect to Ardour's LTC: $(cat "$work/verdict.txt")"
  touch "$work/go"
  status=0
  wait "$checker_pid" || status=$?
  wait "$ardour_pid" || true
  tee "$artifacts/verdict.txt" < "$work/verdict.txt"
  cp "$work/live.out" "$work/live.err" "$work/ardour.log" "$artifacts/" 2>/dev/null || true

  kill -TERM "$live_pid"
  wait "$live_pid" || fail "live exited with status $?"
  exit "$status"
)

summaries=()
verdict=0
for run in $runs; do
  out="$(mktemp)"
  set +e
  case "$run" in
    ardour-*)
      if ! command -v ardour7-lua > /dev/null; then
        summaries+=("$run: not run (no ardour7-lua; Debian package ardour)")
        rm -f "$out"
        continue
      fi
      ardour_run "${run#ardour-}" "$run" 2>&1 | tee "$out"
      status=${PIPESTATUS[0]}
      ;;
    p*-*-j*)
      period="${run%%-*}"; period="${period#p}"
      rest="${run#*-}"; rate="${rest%-j*}"; jitter="${run##*-j}"
      follow_run "$period" "$rate" "$run" "$jitter" 2>&1 | tee "$out"
      status=${PIPESTATUS[0]}
      ;;
    *) echo "unknown run $run"; status=2 ;;
  esac
  set -e
  summaries+=("$run: $(grep -E '^follow-(mtc|reference) ' "$out" | head -n1 || echo "no verdict (status $status)")")
  [ "$status" -eq 0 ] || verdict=1
  rm -f "$out"
done

echo "--- summary"
printf '%s\n' "${summaries[@]}"
[ "$verdict" -eq 0 ] && echo "PASS" || echo "FAIL"
exit "$verdict"
