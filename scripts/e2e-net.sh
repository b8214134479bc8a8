#!/usr/bin/env bash
# End-to-end network timecode from tachyframe-cli live, headless, on a private JACK
# dummy server (48 kHz, real-time where the machine grants it): LTC made by
# tachyframe-cli is played with jack-play into live's input and, side by side, into
# net_timing_recorder, which receives live's Art-Net and OSC on the loopback and times
# every packet against the LTC frame it names (tests/e2e/NetTimingRecorder.cpp says
# how); its verdict is each run's verdict.
#
#   1. 25 fps, one Art-Net target (port 6454) and one OSC target, with the MIDI Time
#      Code timed by mtc_timing_recorder in the same run (network timecode on must not
#      move it), and the loopback captured by tshark: its Art-Net and OSC dissectors
#      must read every packet's fields as sent.
#   2. 29.97 drop-frame, 16 unicast Art-Net targets (ports 6470 to 6485, streams 0 to
#      15): the timing must stay the same.
#   3. Nothing played in: live's generator free-runs at 25 fps from 01:00:00:00 and its
#      packets are timed against the frames of its own output, recorded from its port,
#      as they leave the output (JACK's playback latency for that port after their
#      start there): continuous, and on time as the decoded code's are.
#   4. Runs 1 (network timecode alone) and 3 again at period 1024: the same target, a
#      frame's packet within +-1 ms of its start plus the declared latency, p99.
#
# usage: e2e-net.sh <path to tachyframe-cli> <path to net_timing_recorder> <path to mtc_timing_recorder>
# E2E_ARTIFACTS (optional): folder that receives each run's summary and recordings.
# E2E_JACK_REALTIME (optional): 0 runs the JACK server without real-time scheduling.
# E2E_NET_ONLY (optional): a pattern; only the runs it matches (for example "*generated").
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cli="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
net_recorder="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
mtc_recorder="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
record_seconds=10
artifacts_root="${E2E_ARTIFACTS:-}"
osc_port=6499

command -v tshark >/dev/null || { echo "FAIL: tshark is not installed (scripts/setup.sh installs it)" >&2; exit 1; }

ltc_dir="$(mktemp -d)"
trap 'rm -rf "$ltc_dir"' EXIT
"$cli" generate --fps 25 --start 01:00:00:00 --seconds 30 "$ltc_dir/ltc-25.wav"
"$cli" generate --fps 30df --start 00:59:58:00 --seconds 30 "$ltc_dir/ltc-29.97.wav"

# net_run <run> <period> <rate> <LTC file | generate> <first port> <targets> <capture: 0|1> <MTC timing: 0|1>
# With "generate" nothing is played in: live's generator free-runs from 01:00:00:00, and
# the recorder records live's output, timing each packet against the frame leaving it
# (the output's playback latency as JACK declares it after the frame's start there).
net_run() (
  local run=$1 period=$2 rate=$3 ltc=$4 port=$5 targets=$6 capture=$7 with_mtc=$8
  export E2E_JACK_PERIOD="$period" E2E_JACK_REALTIME="${E2E_JACK_REALTIME:-1}" E2E_NO_DISPLAY=1
  [ -z "$artifacts_root" ] || export E2E_ARTIFACTS="$artifacts_root/$run"
  source "$here/e2e-common.sh" "$cli"

  local artnet="" i
  for (( i = 0; i < targets; i++ )); do
    artnet+="${artnet:+,}127.0.0.1:$(( port + i ))@$i"
  done

  local latency=(--input-latency "$period") generator=()
  if [ "$ltc" = generate ]; then
    generator=(--generate "$rate" --start 01:00:00:00)
    latency=()   # set once live's output is there
  fi

  step "$run: recorder for LTC at $rate fps, $targets Art-Net targets from port $port, OSC on $osc_port"
  if [ "$ltc" = generate ]; then
    step "$run: live at period $period, generating"
    "$cli" live --quiet "${generator[@]}" --artnet "$artnet" --osc "127.0.0.1:$osc_port" > "$work/live.out" 2> "$work/live.err" &
    live_pid=$!
    pids+=($live_pid)
    wait_for 'jack_lsp | grep -q "^Tachyframe:out_1$"' 10 || fail "live has no output port: $(cat "$work/live.err")"
    local playback
    playback=$(jack_lsp -l Tachyframe:out_1 | sed -n 's/.*playback latency = \[ *\([0-9]*\) .*/\1/p' | head -n 1)
    [ -n "$playback" ] || fail "JACK gives no playback latency for live's output: $(jack_lsp -l Tachyframe:out_1)"
    latency=(--input-latency 0 --output-latency "$playback")
  fi
  # The latency live's input will report: the dummy driver's capture latency, one period.
  "$net_recorder" --fps "$rate" --seconds "$record_seconds" --settle 2 --timeout 40 --port "$port" \
    --targets "$targets" --osc-port "$osc_port" "${latency[@]}" --save "$artifacts/packets.txt" \
    > "$work/net-verdict.txt" 2>&1 &
  net_pid=$!
  pids+=($net_pid)
  wait_for 'jack_lsp | grep -q "^net-timing:ltc_in$"' 10 || fail "the network recorder has no input: $(cat "$work/net-verdict.txt")"

  local mtc_args=()
  if [ "$with_mtc" = 1 ]; then
    "$mtc_recorder" --fps "$rate" --seconds "$record_seconds" --settle 2 --timeout 40 \
      --input-latency "$period" --name mtc-timing --save "$artifacts" > "$work/mtc-verdict.txt" 2>&1 &
    mtc_pid=$!
    pids+=($mtc_pid)
    wait_for 'jack_lsp | grep -q "^mtc-timing:mtc_in$"' 10 || fail "the MTC recorder has no MIDI input"
    mtc_args=(--connect-mtc mtc-timing:mtc_in)
  fi

  if [ "$capture" = 1 ]; then
    tshark -i lo -f "udp port $port or udp port $osc_port" -w "$work/capture.pcap" > "$work/tshark.log" 2>&1 &
    tshark_pid=$!
    pids+=($tshark_pid)
    wait_for "grep -q 'Capturing on' '$work/tshark.log'" 10 || fail "tshark does not capture: $(cat "$work/tshark.log")"
  fi

  if [ "$ltc" = generate ]; then
    jack_connect Tachyframe:out_1 net-timing:ltc_in || fail "cannot connect live's output to the recorder"
  else
    step "$run: live at period $period"
    "$cli" live --quiet --artnet "$artnet" --osc "127.0.0.1:$osc_port" "${mtc_args[@]}" > "$work/live.out" 2> "$work/live.err" &
    live_pid=$!
    pids+=($live_pid)
    wait_for 'jack_lsp | grep -q "^Tachyframe:in_1$"' 10 || fail "live has no input port: $(cat "$work/live.err")"

    jack-play -b 262144 -c 3 "$ltc" > "$work/play.log" 2>&1 &
    player=$!
    pids+=($player)
    wait_for "jack_lsp | grep -q '^jack-play-$player:out_1\$'" 10 || fail "jack-play has no port"
    [ "$with_mtc" = 0 ] || jack_connect "jack-play-$player:out_1" mtc-timing:ltc_in || fail "cannot connect the LTC to the MTC recorder"
    jack_connect "jack-play-$player:out_1" net-timing:ltc_in || fail "cannot connect the LTC to the recorder"
    jack_connect "jack-play-$player:out_1" Tachyframe:in_1 || fail "cannot connect the LTC to live"
  fi

  local status=0
  wait "$net_pid" || status=$?
  if [ "$with_mtc" = 1 ]; then
    wait "$mtc_pid" || status=1
  fi
  kill -TERM "$live_pid"
  wait "$live_pid" || fail "live exited with status $?"
  cat "$work/live.out"
  cat "$work/net-verdict.txt"
  cp "$work/net-verdict.txt" "$work/live.out" "$artifacts/"
  if [ "$with_mtc" = 1 ]; then
    cat "$work/mtc-verdict.txt"
    cp "$work/mtc-verdict.txt" "$artifacts/"
  fi
  # (A send or two after the recorder closed its sockets is refused and counted.)

  if [ "$capture" = 1 ]; then
    kill -TERM "$tshark_pid"
    wait "$tshark_pid" || true
    step "$run: the capture as tshark's dissectors read it"
    # Art-Net: the header fields; Wireshark 4.0 dissects no ArtTimeCode body fields, so
    # its 7 bytes (Filler1, StreamId, Frames, Seconds, Minutes, Hours, Type) come as its
    # excess bytes. OSC through its UDP heuristic dissector.
    tshark -r "$work/capture.pcap" --enable-heuristic osc_udp -T fields -E separator='|' \
      -e udp.dstport -e artnet.header.id -e artnet.header.opcode -e artnet.header.protver -e artnet.excess_bytes \
      -e osc.message.header.path -e osc.message.header.format -e osc.message.string -e osc.message.float \
      > "$work/dissected.txt" 2> "$work/tshark-read.log" || fail "tshark cannot read the capture: $(cat "$work/tshark-read.log")"
    cp "$work/dissected.txt" "$artifacts/"
    awk -F'|' -v port="$port" -v osc="$osc_port" -v fps=25 -v type=1 '
      function hex(s,   i, n) { n = 0; for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return n }
      $1 == port {
        artnet++
        if ($2 != "Art-Net" || $3 != "0x9700" || $4 != 14 || length($5) != 14) { bad++; if (bad < 5) print "bad Art-Net: " $0; next }
        filler = substr($5, 1, 2); stream = substr($5, 3, 2); f = hex(substr($5, 5, 2)); s = hex(substr($5, 7, 2))
        m = hex(substr($5, 9, 2)); h = hex(substr($5, 11, 2)); t = hex(substr($5, 13, 2))
        if (filler != "00" || stream != "00" || f >= fps || s > 59 || m > 59 || h != 1 || t != type) { bad++; if (bad < 5) print "bad Art-Net fields: " $0 }
        times[artnet] = sprintf("%02d:%02d:%02d:%02d", h, m, s, f)
        next
      }
      $1 == osc {
        n++
        split($8, str, ","); split($9, num, ",")
        if ($6 != "/tachyframe/timecode" || $7 != ",sffs" || str[1] !~ /^[0-9][0-9]:[0-9][0-9]:[0-9][0-9]:[0-9][0-9]$/ || num[1] != 25 || (str[2] != "locked" && str[2] != "stopped" && str[2] != "freewheel")) {
          bad++; if (bad < 5) print "bad OSC: " $0
        }
        osct[n] = str[1]; if (str[2] == "locked" && (num[2] < 0.99 || num[2] > 1.01)) { bad++; print "bad OSC speed: " $0 }
        next
      }
      END {
        matched = 0
        for (i = 1; i <= artnet && i <= n; i++) if (times[i] == osct[i]) matched++
        printf "tshark artnet=%d osc=%d bad=%d same-time=%d\n", artnet, n, bad, matched
        exit (bad > 0 || artnet < 100 || n < 100 || matched < artnet - 2) ? 1 : 0
      }' "$work/dissected.txt" | tee "$artifacts/tshark-verdict.txt"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  fi
  exit "$status"
)

summaries=()
verdict=0
run_and_judge() {
  local run=$1 out="$ltc_dir/$1.txt" status=0
  shift
  [[ "$run" == ${E2E_NET_ONLY:-*} ]] || return 0
  set +e
  net_run "$run" "$@" 2>&1 | tee "$out"
  status=${PIPESTATUS[0]}
  set -e
  summaries+=("$run: $(grep -h '^net-timing \|^mtc-timing \|^tshark ' "$out" | tr '\n' ' ') (status $status)")
  [ "$status" -eq 0 ] || verdict=1
}

run_and_judge p256-25-one-target 256 25 "$ltc_dir/ltc-25.wav" 6454 1 1 1
run_and_judge p256-29.97-16-targets 256 29.97 "$ltc_dir/ltc-29.97.wav" 6470 16 0 0
run_and_judge p256-25-generated 256 25 generate 6454 1 0 0
run_and_judge p1024-25-one-target 1024 25 "$ltc_dir/ltc-25.wav" 6454 1 0 0
run_and_judge p1024-25-generated 1024 25 generate 6454 1 0 0

echo "--- summary"
printf '%s\n' "${summaries[@]}"
[ "$verdict" -eq 0 ] && echo "PASS" || echo "FAIL"
exit "$verdict"
