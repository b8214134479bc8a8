#!/usr/bin/env bash
# Measures the running application with LTC flowing into it (48 kHz, 256-sample
# JACK periods): its CPU share over 20 s, from /proc, and its resident memory.
#
# usage: measure-app.sh <path to Tachyframe> <path to tachyframe-cli>
set -euo pipefail

cli="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
source "$(dirname "${BASH_SOURCE[0]}")/e2e-common.sh"

launch
"$cli" generate --fps 25 --start 01:00:00:00 --seconds 40 "$work/ltc.wav"
jack-play -c 3 "$work/ltc.wav" >/dev/null 2>&1 &
player=$!
pids+=($player)
wait_for "jack_lsp | grep -q '^jack-play-$player:out_1\$'" 10 || fail "jack-play has no port"
jack_connect "jack-play-$player:out_1" Tachyframe:in_1
sleep 3

ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep 20
t1=$(ticks); s1=$(date +%s.%N)
rss=$(awk '/VmRSS/ { print $2 }' "/proc/$app_pid/status")
awk -v t=$((t1 - t0)) -v hz="$hz" -v a="$s0" -v b="$s1" -v rss="$rss" \
  'BEGIN { printf "CPU share %.1f %% of one core over %.1f s; resident memory %.1f MiB\n", 100 * t / hz / (b - a), b - a, rss / 1024 }'
click_close "$window"
wait_exit "$app_pid"
