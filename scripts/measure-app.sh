#!/usr/bin/env bash
# Measures the running application in one run, idle (no signal at its inputs) and with
# LTC flowing into it (48 kHz, 256-sample JACK periods): its CPU share over 20 s each,
# from /proc, per thread as well as in all, and its resident memory, with the part
# that is the JACK server's shared segment shown apart.
#
# usage: measure-app.sh <path to Tachyframe> <path to tachyframe-cli>
# MEASURE_PROFILE=1 also samples the app with perf during each phase and prints
# where the message thread spends its time (functions, callers included).
set -euo pipefail

cli="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
source "$(dirname "${BASH_SOURCE[0]}")/e2e-common.sh"
seconds=${MEASURE_SECONDS:-20}
export MEASURE_SECONDS=$seconds

# measure <label>: the CPU share of the app and of each busy thread over $seconds.
measure() {
  sample_cpu "$1" "$app_pid" message_thread
  if [ "${MEASURE_PROFILE:-0}" = 1 ]; then
    echo "  message thread, share of the app's samples (with callees):"
    perf report -i "$work/$1.perf" --tid "$app_pid" --children --sort sym --stdio -g none 2>/dev/null \
      | grep '%' | grep -v '\[k\]' | sed -n '1,25p' | cut -c1-140 | sed 's/^/    /'
  fi
}

launch
"$cli" generate --fps 25 --start 01:00:00:00 --seconds $(( seconds + 15 )) "$work/ltc.wav"
sleep 3
measure idle

jack-play -c 3 "$work/ltc.wav" >/dev/null 2>&1 &
player=$!
pids+=($player)
wait_for "jack_lsp | grep -q '^jack-play-$player:out_1\$'" 10 || fail "jack-play has no port"
jack_connect "jack-play-$player:out_1" Tachyframe:in_1
sleep 3
measure flowing

awk '/^VmRSS/ { rss = $2 } /^RssShmem/ { shm = $2 }
     END { printf "resident memory %.1f MiB, of which %.1f MiB shared memory (the JACK server'"'"'s segment): the app'"'"'s own %.1f MiB\n",
                  rss / 1024, shm / 1024, (rss - shm) / 1024 }' "/proc/$app_pid/status"
idle=$(awk 'NR == 1 { print $3 }' "$work/idle.txt")
flowing=$(awk 'NR == 1 { print $3 }' "$work/flowing.txt")
echo "CPU, % of one core: idle $idle, LTC flowing $flowing"
click_close "$window"
wait_exit "$app_pid" "$window"
