#!/usr/bin/env bash
# End to end of `tachyframe-cli live`, with no display at all, on a private JACK dummy
# server (48 kHz, real-time where the machine grants it):
#
#   - timing: LTC made by tachyframe-cli is played with jack-play into live's input
#     and, side by side, into mtc_timing_recorder, whose MIDI input live connects its
#     MTC port to (--connect-mtc); the recorder's verdict (piece 0 within +-1 ms of the
#     frame it names at the input, even gaps, no stop) is the run's verdict, at JACK
#     periods 256 and 1024. Every such run meets xruns: xrun_injector feeds live's
#     input 2 and holds up three of its cycles at 2.5, 4.5 and 8.5 s into the
#     recording and three times in a burst from 6.5 s; the recorder watches live's
#     output 1 from a second client to know which cycles live lost;
#   - a second live while one runs is refused (exit 5, the client names taken) and
#     leaves the first alone;
#   - SIGTERM in the middle of the code: exit 0 within 5 s, its JACK clients gone;
#   - what only the server can tell is missing (no such input or port): exit 4, one
#     line, no client left behind;
#   - --wait: a port to connect that appears 2 s late is connected, live running on;
#   - --generate after the app saved a jam mode: free-run code at the rate asked for,
#     read back by live itself (locked, 25 fps, from the start offset);
#   - a burst of noise that stalls libltc 3 s into the code: live reads the code after it;
#   - SIGTERM while the server hangs (stopped with SIGSTOP, so the device never
#     stops): exit 1 within 2 s, saying so; a second signal then ends it at once
#     (within 0.5 s, exit 1);
#   - the server killed under a running live: exit 3 within 2 s;
#   - given the app: the app started while live runs is refused (exit 2, no window)
#     and leaves live running, and live started while the app runs is refused (exit
#     5); the server stopped and started again under the app: the app is back on it
#     (its audio ports and its MTC port) within 10 s, and its MTC, recorded again, is
#     on time (this one run has an Xvfb display, for the app).
#
# usage: e2e-live.sh <path to tachyframe-cli> <path to mtc_timing_recorder> <path to xrun_injector>
#                    [<path to Tachyframe>]
# E2E_ARTIFACTS (optional): folder that receives each run's summary and recordings.
# E2E_LIVE_PERIODS, E2E_LIVE_RATES (optional): the JACK periods and LTC rates to run
#   (default "256 1024" and "25 29.97").
# E2E_JACK_REALTIME (optional): 0 runs the JACK server without real-time scheduling.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e-table.sh"
cli="$(abs_path "$1")"
recorder="$(abs_path "$2")"
injector="$(abs_path "$3")"
app_path="${4:-}"
periods="${E2E_LIVE_PERIODS:-256 1024}"
rates="${E2E_LIVE_RATES:-25 29.97}"
record_seconds=10
artifacts_root="${E2E_ARTIFACTS:-}"

# shellcheck disable=SC2086
generate_ltc "$cli" 40 $rates

# One run at a JACK period and an LTC rate, in a subshell: e2e-common.sh starts the
# JACK server and stops everything it started when the subshell ends.
timed_run() (
  local period=$1 rate=$2 run=$3 ltc=$4
  export E2E_JACK_PERIOD="$period" E2E_JACK_REALTIME="${E2E_JACK_REALTIME:-1}" E2E_NO_DISPLAY=1
  [ -z "$artifacts_root" ] || export E2E_ARTIFACTS="$artifacts_root/$run"
  source "$here/e2e-common.sh" "$cli"
  [ -z "${DISPLAY:-}" ] || fail "a display is set"

  step "recorder for LTC at $rate fps"
  # The latency live's input will report: the dummy driver's capture latency, one period.
  "$recorder" --fps "$rate" --seconds "$record_seconds" --settle 1 --timeout 40 \
    --input-latency "$period" --watch Tachyframe:out_1 --name mtc-timing --save "$artifacts" > "$work/verdict.txt" 2>&1 &
  rec_pid=$!
  pids+=($rec_pid)
  wait_for 'jack_lsp | grep -q "^mtc-timing:mtc_in$"' 10 || fail "the recorder has no MIDI input: $(cat "$work/verdict.txt")"

  step "live at period $period"
  "$cli" live --quiet --connect-mtc mtc-timing:mtc_in > "$work/live.out" 2> "$work/live.err" &
  live_pid=$!
  pids+=($live_pid)
  wait_for 'jack_lsp | grep -q "^Tachyframe:in_1$"' 10 || fail "live has no input port: $(cat "$work/live.err")"
  wait_for 'jack_lsp | grep -q "^Tachyframe MTC:mtc_out$"' 10 || fail "live has no MTC port"
  jack_lsp -t "Tachyframe MTC:mtc_out" | grep -q "midi" || fail "Tachyframe MTC:mtc_out is not a MIDI port"
  wait_for 'jack_lsp -c "Tachyframe MTC:mtc_out" | grep -q "mtc-timing:mtc_in"' 5 || fail "--connect-mtc made no connection"
  latency="$(jack_lsp -L Tachyframe:in_1 | awk '/total latency/ { print $4 }')"
  echo "input latency of live: ${latency:-?} samples"
  [ "${latency:-0}" = "$period" ] || echo "note: the recorder was told $period"

  step "a second live is refused"
  second=0
  timeout 10 "$cli" live --quiet > "$work/second.out" 2> "$work/second.err" || second=$?
  [ "$second" -eq 5 ] || fail "a second live exited with $second, not 5: $(cat "$work/second.err")"
  [ "$(wc -l < "$work/second.err")" -eq 1 ] || fail "the second live said more than one line: $(cat "$work/second.err")"
  grep -q "Tachyframe" "$work/second.err" || fail "the second live did not name the client: $(cat "$work/second.err")"
  kill -0 "$live_pid" || fail "the first live stopped"
  wait_for 'jack_lsp -c Tachyframe:out_1 | grep -q "mtc-timing-watch:in"' 10 || fail "the recorder does not watch live"

  # The recording begins as the player is connected, a moment after the injector starts.
  # shellcheck disable=SC2046
  start_injector live "$injector" Tachyframe:in_2 $(injector_blocks "$period" 2.5 4.5 burst=6.5 8.5)
  jack-play -b 262144 -c 3 "$ltc" > "$work/play.log" 2>&1 &
  player=$!
  pids+=($player)
  wait_for "jack_lsp | grep -q '^jack-play-$player:out_1\$'" 10 || fail "jack-play has no port"
  jack_connect "jack-play-$player:out_1" mtc-timing:ltc_in || fail "cannot connect the LTC to the recorder"
  jack_connect "jack-play-$player:out_1" Tachyframe:in_1 || fail "cannot connect the LTC to live"

  rec_status=0
  wait "$rec_pid" || rec_status=$?
  stop_injector
  tee "$artifacts/verdict.txt" < "$work/verdict.txt"

  step "SIGTERM while the code runs"
  grep -q "^locked: " "$work/live.out" || fail "live never reported locked: $(cat "$work/live.out")"
  started=$(date +%s%N)
  kill -TERM "$live_pid"
  wait_for "! kill -0 $live_pid" 5 || fail "live did not stop within 5 s of SIGTERM"
  live_status=0
  wait "$live_pid" || live_status=$?
  echo "live stopped $(( ($(date +%s%N) - started) / 1000000 )) ms after SIGTERM, status $live_status"
  [ "$live_status" -eq 0 ] || fail "live exited with $live_status after SIGTERM: $(cat "$work/live.err")"
  ! jack_lsp | grep -q "^Tachyframe" || fail "live's JACK clients are still there: $(jack_lsp | grep Tachyframe)"
  cat "$work/live.out"
  exit "$rec_status"
)

# start_live <name> [options...]: live --quiet in the background of a run, its output in
# $work/<name>.out and .err; sets live_pid, and fails unless its MTC port appears
# within 10 s.
start_live() {
  local name=$1
  shift
  "$cli" live --quiet "$@" > "$work/$name.out" 2> "$work/$name.err" &
  live_pid=$!
  pids+=($live_pid)
  wait_for 'jack_lsp | grep -q "^Tachyframe MTC:mtc_out$"' 10 || fail "live has no MTC port: $(cat "$work/$name.err")"
}

# The app's settings as it saves them, with the processor state given as its XML text:
# save_app_state '<TachyframeState .../>' writes $HOME/.config/Tachyframe/Tachyframe.settings.
save_app_state() {
  mkdir -p "$HOME/.config/Tachyframe"
  python3 - "$1" > "$HOME/.config/Tachyframe/Tachyframe.settings" <<'PY'
import struct, sys
text = sys.argv[1].encode() + b"\0"
data = struct.pack("<II", 0x21324356, len(text) - 1) + text
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(data, "little")
state = "%d.%s" % (len(data), "".join(alphabet[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6)))
print('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>' % state)
PY
}

# Exit paths on a server of its own: what is missing now, waiting for a port, the
# app's saved jam mode, a hung server; last, the server killed under a running live:
# exit 3 within 2 s, one line saying so.
server_kill_run() (
  export E2E_JACK_PERIOD=1024 E2E_JACK_REALTIME=0 E2E_NO_DISPLAY=1
  source "$here/e2e-common.sh" "$cli"

  step "what only the server can tell is missing"
  for args in "--input 3" "--connect-ltc nosuch:out" "--connect-mtc nosuch:in"; do
    refused=0
    # shellcheck disable=SC2086
    timeout 10 "$cli" live --quiet $args > "$work/refused.out" 2> "$work/refused.err" || refused=$?
    echo "live $args: exit $refused: $(cat "$work/refused.err")"
    [ "$refused" -eq 4 ] || fail "live $args exited with $refused, not 4"
    [ "$(wc -l < "$work/refused.err")" -eq 1 ] || fail "live $args said more than one line"
    ! jack_lsp | grep -q "^Tachyframe" || fail "live $args left its clients behind"
  done

  step "--wait: a port that appears late"
  "$cli" live --quiet --wait --connect-mtc midi-monitor:input > "$work/wait.out" 2> "$work/wait.err" &
  live_pid=$!
  pids+=($live_pid)
  wait_for "grep -q 'waiting for it' '$work/wait.out'" 10 || fail "live --wait did not say it waits: $(cat "$work/wait.out" "$work/wait.err")"
  sleep 2
  kill -0 "$live_pid" || fail "live --wait exited while the port was missing: $(cat "$work/wait.err")"
  jack_midi_dump > /dev/null 2>&1 &
  monitor_pid=$!
  pids+=($monitor_pid)
  wait_for 'jack_lsp -c "Tachyframe MTC:mtc_out" | grep -q "midi-monitor:input"' 5 || fail "live --wait did not connect the late port"
  grep -q '^live: connected "Tachyframe MTC:mtc_out" to "midi-monitor:input"' "$work/wait.out" || fail "live did not say it connected"
  echo "live --wait connected the late port: $(grep '^live: connected' "$work/wait.out")"
  kill -TERM "$monitor_pid" "$live_pid"
  live_status=0
  wait "$live_pid" || live_status=$?
  [ "$live_status" -eq 0 ] || fail "live --wait exited with $live_status after SIGTERM: $(cat "$work/wait.err")"

  step "--generate after the app saved a jam mode"
  save_app_state '<TachyframeState freewheel="1.5" generator="2" userBits="12345678"/>'
  "$cli" live --quiet --generate 25 --start 01:00:00:00 > "$work/generate.out" 2> "$work/generate.err" &
  live_pid=$!
  pids+=($live_pid)
  wait_for "grep -q '^locked: ' '$work/generate.out'" 10 || fail "live --generate never locked to its own code (jammed?): $(cat "$work/generate.out" "$work/generate.err")"
  grep -q "freewheel 1.5 s (the app's)" "$work/generate.out" || fail "live did not read the app's saved state: $(head -n1 "$work/generate.out")"
  locked="$(grep -m1 '^locked: ' "$work/generate.out")"
  echo "live --generate 25 after a saved jam mode: $locked"
  case "$locked" in
    "locked: 01:00:0"*" 25 fps "*) ;;
    *) fail "live --generate 25 --start 01:00:00:00 read back: $locked" ;;
  esac
  kill -TERM "$live_pid"
  wait "$live_pid" || fail "live --generate exited with $? after SIGTERM"
  rm -f "$HOME/.config/Tachyframe/Tachyframe.settings"

  step "a burst that leaves the decoder unable to lock"
  # Half a second of sign changes at every sample, 3 s into the code, stalls libltc; live
  # replaces the stalled decoder, as the app's panel does, and reads the code after it.
  python3 - "$ltc_dir/ltc-${rates%% *}.wav" "$work/burst.wav" <<'EOF_PY'
import sys, wave
src = wave.open(sys.argv[1])
ch, width, rate, n = src.getnchannels(), src.getsampwidth(), src.getframerate(), src.getnframes()
data = bytearray(src.readframes(n))
top = (1 << (8 * width - 1)) - 1
for i in range(int(3.0 * rate), int(3.5 * rate)):
    v = (top if i & 1 else -top).to_bytes(width, "little", signed=True)
    for c in range(ch):
        at = (i * ch + c) * width
        data[at:at + width] = v
out = wave.open(sys.argv[2], "wb")
out.setnchannels(ch); out.setsampwidth(width); out.setframerate(rate)
out.writeframes(bytes(data))
EOF_PY
  jack-play -c 3 "$work/burst.wav" > "$work/burst-play.log" 2>&1 &
  player=$!
  pids+=($player)
  wait_for "jack_lsp | grep -q '^jack-play-$player:out_1\$'" 10 || fail "jack-play has no port"
  "$cli" live --quiet --connect-ltc "jack-play-$player:out_1" > "$work/burst.out" 2> "$work/burst.err" &
  live_pid=$!
  pids+=($live_pid)
  # Locked again once the burst has made it lose the code.
  relocked() {
    awk '/^locked: / { if (lost) { print; found = 1; exit } seen = 1 }
         seen && /^(freewheel|stopped|no code)/ { lost = 1 }
         END { exit ! found }' "$work/burst.out"
  }
  wait_for relocked 15 || fail "live did not read the code after the burst: $(cat "$work/burst.out" "$work/burst.err")"
  echo "live read on after a burst that stalls the decoder: $(relocked)"
  kill -TERM "$live_pid" "$player" 2>/dev/null || true
  wait "$live_pid" || fail "live exited with $? after SIGTERM"

  step "SIGTERM while the server hangs"
  start_live hung
  kill -STOP "$jackd_pid"
  started=$(date +%s%N)
  kill -TERM "$live_pid"
  stopped_in_time=yes
  wait_for "! kill -0 $live_pid" 2 || stopped_in_time=no
  kill -CONT "$jackd_pid"
  [ "$stopped_in_time" = yes ] || fail "live still runs 2 s after SIGTERM with the server hung"
  live_status=0
  wait "$live_pid" || live_status=$?
  echo "live with the server hung exited with $live_status after $(( ($(date +%s%N) - started) / 1000000 )) ms: $(cat "$work/hung.err")"
  [ "$live_status" -eq 1 ] || fail "live with the server hung exited with $live_status, not 1"
  grep -q "did not stop within a second" "$work/hung.err" || fail "live did not say why it ended"
  wait_for '! jack_lsp | grep -q "^Tachyframe"' 10 || fail "the hung live's clients are still there"

  step "a second signal while the server hangs"
  start_live hung
  kill -STOP "$jackd_pid"
  kill -TERM "$live_pid"
  sleep 0.2
  started=$(date +%s%N)
  kill -INT "$live_pid"
  for _ in 1 2 3 4 5; do
    kill -0 "$live_pid" 2>/dev/null || break
    sleep 0.1
  done
  stopped_in_time=yes
  ! kill -0 "$live_pid" 2>/dev/null || stopped_in_time=no
  kill -CONT "$jackd_pid"
  [ "$stopped_in_time" = yes ] || fail "live still runs 0.5 s after a second signal"
  live_status=0
  wait "$live_pid" || live_status=$?
  echo "live ended $(( ($(date +%s%N) - started) / 1000000 )) ms after a second signal, status $live_status"
  [ "$live_status" -eq 1 ] || fail "live ended with $live_status after a second signal, not 1"
  wait_for '! jack_lsp | grep -q "^Tachyframe"' 10 || fail "the hung live's clients are still there"

  start_live live

  step "killing the JACK server under live"
  kill -TERM "$jackd_pid"
  wait "$jackd_pid" 2>/dev/null || true
  started=$(date +%s%N)
  wait_for "! kill -0 $live_pid" 2 || fail "live still runs 2 s after the server went"
  live_status=0
  wait "$live_pid" || live_status=$?
  echo "live exited with $live_status after $(( ($(date +%s%N) - started) / 1000000 )) ms: $(cat "$work/live.err")"
  [ "$live_status" -eq 3 ] || fail "live exited with $live_status, not 3"
  grep -q "JACK server went away" "$work/live.err" || fail "live did not say the server went away"
)

# The app started while live runs: refused with exit 2 before its window shows.
app_clash_run() (
  export E2E_JACK_PERIOD=1024 E2E_JACK_REALTIME=0
  source "$here/e2e-common.sh" "$app_path"
  start_live live

  step "the app while live runs"
  "$app" > "$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  wait_for "! kill -0 $app_pid" 20 || fail "the app is still running beside live"
  app_status=0
  wait "$app_pid" || app_status=$?
  echo "the app exited with $app_status: $(cat "$work/app.log")"
  [ "$app_status" -eq 2 ] || fail "the app exited with $app_status, not 2"
  grep -q "is taken" "$work/app.log" || fail "the app did not say why"
  ! jack_lsp | grep -q "^Tachyframe[^:]*-0" || fail "a renamed client is left: $(jack_lsp | grep Tachyframe)"
  kill -0 "$live_pid" || fail "live stopped"
  kill -TERM "$live_pid"
  wait "$live_pid" || fail "live exited with $?"

  step "live while the app runs"
  launch
  wait_for 'jack_lsp | grep -q "^Tachyframe MTC:mtc_out$"' 10 || fail "the app has no MTC port"
  second=0
  timeout 10 "$cli" live --quiet > "$work/second.out" 2> "$work/second.err" || second=$?
  echo "live beside the app exited with $second: $(cat "$work/second.err")"
  [ "$second" -eq 5 ] || fail "live beside the app exited with $second, not 5"

  step "the server stops and returns under the app"
  kill -TERM "$jackd_pid"
  wait "$jackd_pid" 2>/dev/null || true
  wait_for '! jack_lsp' 5 || fail "the JACK server did not stop"
  sleep 2
  kill -0 "$app_pid" || fail "the app ended with the server: $(cat "$work/app.log")"
  start_jackd --no-realtime || fail "jackd did not start again"
  started=$(date +%s%N)
  wait_for 'jack_lsp | grep -q "^Tachyframe:in_1$" && jack_lsp | grep -q "^Tachyframe MTC:mtc_out$"' 10 \
    || fail "the app is not back on the server: $(jack_lsp)"
  echo "the app was back on the returned server after $(( ($(date +%s%N) - started) / 1000000 )) ms"

  step "MTC from the app on the returned server"
  local rate="${rates%% *}" latency rec_status=0
  latency="$(jack_lsp -L Tachyframe:in_1 | awk '/total latency/ { print $4 }')"
  "$recorder" --fps "$rate" --seconds 6 --settle 1 --timeout 30 --input-latency "${latency:-0}" \
    --watch Tachyframe:out_1 --name mtc-timing --save "$artifacts" > "$work/returned.txt" 2>&1 &
  rec_pid=$!
  pids+=($rec_pid)
  wait_for 'jack_lsp | grep -q "^mtc-timing:mtc_in$"' 10 || fail "the recorder has no MIDI input: $(cat "$work/returned.txt")"
  wait_for 'jack_lsp -c Tachyframe:out_1 | grep -q "mtc-timing-watch:in"' 10 || fail "the recorder does not watch the app"
  jack_connect "Tachyframe MTC:mtc_out" mtc-timing:mtc_in || fail "cannot connect the app's MTC port again"
  jack-play -b 262144 -c 3 "$ltc_dir/ltc-$rate.wav" > "$work/play.log" 2>&1 &
  player=$!
  pids+=($player)
  wait_for "jack_lsp | grep -q '^jack-play-$player:out_1\$'" 10 || fail "jack-play has no port"
  jack_connect "jack-play-$player:out_1" mtc-timing:ltc_in || fail "cannot connect the LTC to the recorder"
  jack_connect "jack-play-$player:out_1" Tachyframe:in_1 || fail "cannot connect the LTC to the app"
  wait "$rec_pid" || rec_status=$?
  cat "$work/returned.txt"
  [ "$rec_status" -eq 0 ] || fail "the app's MTC on the returned server is not on time (recorder status $rec_status)"
  echo "MTC on time again on the returned server: $(grep '^mtc-timing ' "$work/returned.txt" | grep -o 'offset median=[^ ]* min=[^ ]* max=[^ ]*')"
  click_close "$window"
  wait_exit "$app_pid" "$window"
)

for period in $periods; do
  for rate in $rates; do
    run="p$period-$rate"
    run_row "$run" timed_run "$period" "$rate" "$run" "$ltc_dir/ltc-$rate.wav"
    line="$(grep '^mtc-timing ' "$ltc_dir/$run.txt" | head -n1 || true)"
    stopped="$(grep -o 'stopped [0-9]* ms after SIGTERM, status [0-9]*' "$ltc_dir/$run.txt" || true)"
    summaries+=("$run: realtime=$(row_realtime "$run") injected: $(row_injected "$run") ${line:-no verdict (status $status)}; ${stopped:-no clean stop}")
  done
done

# said <run> <label> <line the run prints when that part passed>: one summary row.
said() { summaries+=("$2: $(grep "$3" "$ltc_dir/$1.txt" || echo "status $status")"); }

run_row kill server_kill_run
said kill "--wait" '^live --wait connected'
said kill "--generate after a saved jam mode" '^live --generate 25'
said kill "decoder stalled by a burst" '^live read on after a burst'
said kill "hung server" '^live with the server hung'
said kill "second signal" '^live ended .* after a second signal'
said kill "server kill" '^live exited'

if [ -n "$app_path" ]; then
  run_row clash app_clash_run
  said clash "app beside live" '^the app exited'
  said clash "live beside the app" '^live beside the app exited'
  said clash "server back under the app" '^the app was back'
  said clash "MTC after the server's return" '^MTC on time again'
fi

end_table
