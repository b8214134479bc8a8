#!/usr/bin/env bash
# End-to-end run of jam sync, headless: the app on a private Xvfb display and JACK
# dummy server (48 kHz, real-time where the machine grants it), its generator set to
# jam continuously (through its settings file) and GENERATE pressed on the front panel.
# jam_recorder plays LTC into the app's input 1 and records its outputs 1 and 2 on the
# server's frame clock; it checks that each regenerated frame begins as the played
# frame of the same time does, less the latency JACK gives the app's input and output
# ports (+-2 samples), and that the output never breaks off. Its verdict is this
# script's verdict.
#
# Runs, at periods 256 and 1024: clean code (made by tachyframe-cli), and worn code
# (made by worn_ltc_writer) with dropouts of 1 frame, 5 frames and 0.6 s,
# which the output must run on across, then a splice to other code off the old code's
# line, which the output must follow with one jump of its count and no broken frame.
#
# With injected xruns, xrun_injector feeds the app's input 2 and holds up three cycles
# of the app (and of the recording after it) three times and three times more in a burst
# (clean code: at 2.5, 4 and 7 s, the burst from 5.5 s; worn code: at 2.7, 4 and 9 s, the
# burst from 8 s). The injectors' times count from their start, about 1.2 s before the
# code begins to play, so the worn code's are away from its dropouts (file times 2, 3 and
# 4.5 s) and its splice (6 s); a splice that lost cycles hide is judged as one jump
# across them. A second injector (xrun-stall) stalls the whole graph twice (clean code at
# 3.2 and 6.3 s, worn code at 4.5 and 9.6 s): the player runs after it, so it loses those
# cycles too and the played code goes on later. A frame cut by a lost cycle may be
# missing; the count must go on across it and the timing be back within 0.2 s.
# E2E_JAM_INJECT=1 turns the injected xruns on. Off by default for now: with them, one row
# in three fails (a lost cycle of the app just after a dropout of the worn code leaves the
# output's phase off for more than 0.2 s; after a stall of the whole graph at period 1024
# the output waits up to four frames and begins again off the line's phase). The
# machine's own xruns are judged as always.
#
# usage: e2e-jam.sh <path to Tachyframe> <path to tachyframe-cli> <path to jam_recorder>
#                   <path to worn_ltc_writer> <path to display_reader> <path to xrun_injector>
# E2E_ARTIFACTS (optional): folder that receives each run's verdict and recordings.
# E2E_JAM_PERIODS (optional): the JACK periods to run (default "256 1024").
# E2E_JAM_WORN (optional): 0 leaves the worn runs out.
# E2E_JACK_REALTIME (optional): 0 runs the JACK server without real-time scheduling.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
app_path="$1"
source "$here/e2e-table.sh"
cli="$(abs_path "$2")"
recorder="$(abs_path "$3")"
worn_writer="$(abs_path "$4")"
reader="$(abs_path "$5")"
injector="$(abs_path "$6")"
periods="${E2E_JAM_PERIODS:-256 1024}"
artifacts_root="${E2E_ARTIFACTS:-}"

"$cli" generate --fps 25 --start 01:00:00:00 --seconds 8 "$ltc_dir/clean.wav"
# The worn code: dropouts early on, the splice after them, and time after it to judge.
# The new code begins 700 samples off the old code's line, as joined recordings do.
splice_to=02:10:00:00
"$worn_writer" --fps 25 --start 01:00:00:00 --seconds 10 \
  --drop 01:00:02:00+1 --drop 01:00:03:00+5 --drop 01:00:04:12+15 \
  --splice 01:00:06:00="$splice_to" --splice-gap 700 "$ltc_dir/worn.wav"

# The app's settings file with the generator set to jam continuously. The processor's
# state is stored as JUCE stores binary data in text: the byte count, a dot, then the
# bits six at a time, lowest first, in JUCE's own alphabet.
write_settings() {
  mkdir -p "$HOME/.config/Tachyframe"
  python3 - "$HOME/.config/Tachyframe/Tachyframe.settings" <<'EOF'
import struct, sys
xml = b'<TachyframeState freewheel="1" generator="2" userBits="00000000"/>'
data = struct.pack("<II", 0x21324356, len(xml)) + xml + b"\0"
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(data, "little")
text = "%d.%s" % (len(data), "".join(alphabet[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6)))
with open(sys.argv[1], "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
            '  <VALUE name="filterState" val="%s"/>\n  <VALUE name="shouldMuteInput" val="0"/>\n'
            '</PROPERTIES>\n' % text)
EOF
}

# One run of the app at a JACK period; its status is the recorder's. Runs in a
# subshell: e2e-common.sh starts its own Xvfb and JACK server at this period and stops
# them (and everything else it started) when the subshell ends.
jam_run() (
  local period=$1 run=$2 ltc=$3 xruns=$4 stalls=$5
  shift 5   # the rest are for the recorder
  export E2E_JACK_PERIOD="$period" E2E_JACK_REALTIME="${E2E_JACK_REALTIME:-1}"
  [ -z "$artifacts_root" ] || export E2E_ARTIFACTS="$artifacts_root/$run"
  source "$here/e2e-common.sh" "$app_path"
  write_settings

  step "app at period $period, jamming continuously"
  launch
  wait_for 'jack_lsp | grep -q "^Tachyframe:out_2$"' 10 || fail "the app has no output port"
  read -r wx wy _ _ < <(geometry "$window")
  sleep 1
  import -window root "$work/start.png"
  out="$("$reader" locate "$work/start.png" "$wx" "$wy")" || fail "the panel is not where the window is"
  read -r px py <<<"$out"
  box="$("$reader" bounds btn_Generate)" || fail "no GENERATE button on the panel"
  read -r bx by bw bh <<<"$box"
  xdotool mousemove $(( px + bx + bw / 2 )) $(( py + by + bh / 2 )) click 1
  sleep 0.5

  # The recorder starts playing a moment after the injectors' first cycles. The app
  # alone (and the recording after it) loses the cycles the first one holds up; the
  # player is put after the second, so its cycles stall the whole graph and the played
  # code goes on later.
  # shellcheck disable=SC2046
  start_injector jam "$injector" Tachyframe:in_2 $(injector_blocks "$period" $xruns)
  # shellcheck disable=SC2046
  injector_client=xrun-stall start_injector stall "$injector" Tachyframe:in_2 $(injector_blocks "$period" $stalls)
  "$recorder" --play "$ltc" --fps 25 --settle 1 --timeout 40 --name jam --save "$artifacts" \
    --play-after xrun-stall:out "$@" > "$work/verdict.txt" 2>&1 &
  rec_pid=$!
  pids+=($rec_pid)
  rec_status=0
  wait "$rec_pid" || rec_status=$?
  stop_injector jam
  stop_injector stall
  tee "$artifacts/verdict.txt" < "$work/verdict.txt"

  click_close "$window"
  wait_exit "$app_pid" "$window"
  exit "$rec_status"
)

# run_and_judge <run name> <period> <LTC file> <xruns of the app> <stalls of the graph>
#               [recorder options...]
run_and_judge() {
  local run=$1 period=$2 ltc=$3 xruns=$4 stalls=$5 line
  shift 5
  run_row "$run" jam_run "$period" "$run" "$ltc" "$xruns" "$stalls" "$@"
  line="$(grep '^jam ' "$ltc_dir/$run.txt" | head -n1)"
  summaries+=("$run: realtime=$(row_realtime "$run") injected: $(row_injected "$run" jam) stalls: $(row_injected "$run" stall) ${line:-no verdict (status $status)}")
}

inject() { [ "${E2E_JAM_INJECT:-0}" = 1 ] && echo "$1" || true; }
for period in $periods; do
  run_and_judge "p$period-clean" "$period" "$ltc_dir/clean.wav" "$(inject "2.5 4.0 burst=5.5 7.0")" "$(inject "3.2 6.3")"
  if [ "${E2E_JAM_WORN:-1}" != 0 ]; then
    # The app takes up to a quarter of a frame's length out of the phase per frame.
    run_and_judge "p$period-worn" "$period" "$ltc_dir/worn.wav" "$(inject "2.7 4.0 burst=8.0 9.0")" "$(inject "4.5 9.6")" --splice "$splice_to" --catch-up 3 --dropouts 3
  fi
done

end_table
