#!/usr/bin/env bash
# Writes tools/cli/live-symbol-order.txt: the functions of tachyframe-cli that `live`
# runs, LTC flowing in on a private JACK dummy server, as recorded by valgrind's
# callgrind. The link (LLVM's linker) places them first and together, so `live`, which
# runs for months, keeps few of the program's pages resident. A stale list costs only
# locality: names no longer in the program are skipped. Run it again after a large
# change to what `live` does (needs valgrind).
#
# usage: cli-symbol-order.sh <path to Tachyframe> <path to tachyframe-cli>
set -euo pipefail

cli="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
order="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/cli/live-symbol-order.txt"
export E2E_JACK_PERIOD="${E2E_JACK_PERIOD:-1024}" E2E_NO_DISPLAY=1
source "$(dirname "${BASH_SOURCE[0]}")/e2e-common.sh"
command -v valgrind >/dev/null || fail "valgrind is not installed"

"$cli" generate --fps 25 --start 01:00:00:00 --seconds 60 "$work/ltc.wav"
jack-play -c 3 "$work/ltc.wav" >/dev/null 2>&1 &
player=$!
pids+=($player)
wait_for "jack_lsp | grep -q '^jack-play-$player:out_1\$'" 10 || fail "jack-play has no port"

valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/callgrind.out" \
  "$cli" live --quiet --connect-ltc "jack-play-$player:out_1" > "$work/live.out" 2>&1 &
live_pid=$!
pids+=($live_pid)
wait_for "grep -q '^locked' '$work/live.out'" 60 || fail "live did not lock: $(cat "$work/live.out")"
sleep 5
kill -TERM "$live_pid"
wait "$live_pid" || fail "live exited with status $?: $(cat "$work/live.out")"

# "file:function [object]" for every function that ran; the program's own, by name.
callgrind_annotate --threshold=100 --inclusive=no "$work/callgrind.out" \
  | grep -F "[$cli]" | sed -E 's/^.*:([^ :]+) \[.*$/\1/' | grep -v '^0x' | LC_ALL=C sort -u > "$order"
echo "$(wc -l < "$order") functions written to $order"
