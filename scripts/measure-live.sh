#!/usr/bin/env bash
# Measures `tachyframe-cli live` beside the app, one after the other on the same
# private JACK dummy server (48 kHz, period 1024 unless E2E_JACK_PERIOD says
# otherwise), each with LTC flowing into its input: the CPU share over
# MEASURE_SECONDS (20 by default) from /proc, per thread as well as in all, and the
# resident memory with the JACK server's shared segment shown apart, plus what the
# rest of the resident memory is (the largest mappings).
#
# usage: measure-live.sh <path to Tachyframe> <path to tachyframe-cli>
set -euo pipefail

cli="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
export E2E_JACK_PERIOD="${E2E_JACK_PERIOD:-1024}"
source "$(dirname "${BASH_SOURCE[0]}")/e2e-common.sh"
seconds=${MEASURE_SECONDS:-20}
export MEASURE_SECONDS=$seconds

# measure <label> <pid>: CPU share of the process and of its busy threads, then memory.
measure() {
  local label=$1 pid=$2
  sample_cpu "$label" "$pid" main_thread
  awk -v label="$label" '/^VmRSS/ { rss = $2 } /^RssShmem/ { shm = $2 } /^RssAnon/ { anon = $2 } /^RssFile/ { file = $2 }
       END { printf "%s: resident %.1f MiB, of which %.1f MiB shared memory (the JACK server'"'"'s segment): own %.1f MiB (%.1f MiB anonymous, %.1f MiB program and library pages)\n",
                    label, rss / 1024, shm / 1024, (rss - shm) / 1024, anon / 1024, file / 1024 }' "/proc/$pid/status" | tee -a "$work/$label.txt"
  awk -v label="$label" '/^Pss:/ { pss = $2 } /^Pss_Shmem:/ { pshm = $2 }
       END { printf "%s: proportional set size without the shared segment %.1f MiB\n", label, (pss - pshm) / 1024 }' \
    "/proc/$pid/smaps_rollup" | tee -a "$work/$label.txt"
  echo "  largest private resident mappings (KiB):"
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = ($6 == "" ? "[anon]" : $6) }
       /^Private_Clean:|^Private_Dirty:/ { own[name] += $2 }
       END { for (n in own) if (own[n] >= 256) printf "%8d  %s\n", own[n], n }' "/proc/$pid/smaps" | sort -rn | head -n 8
}

"$cli" generate --fps 25 --start 01:00:00:00 --seconds $(( 2 * seconds + 30 )) "$work/ltc.wav"
jack-play -c 3 "$work/ltc.wav" >/dev/null 2>&1 &
player=$!
pids+=($player)
wait_for "jack_lsp | grep -q '^jack-play-$player:out_1\$'" 10 || fail "jack-play has no port"

step "the app at period $E2E_JACK_PERIOD, LTC flowing"
launch
wait_for 'jack_lsp | grep -q "^Tachyframe:in_1$"' 10 || fail "the app has no input port"
jack_connect "jack-play-$player:out_1" Tachyframe:in_1
sleep 3
measure app "$app_pid"
click_close "$window"
wait_exit "$app_pid" "$window"

step "live at period $E2E_JACK_PERIOD, LTC flowing (no display)"
DISPLAY= "$cli" live --quiet --connect-ltc "jack-play-$player:out_1" > "$work/live.out" 2>&1 &
live_pid=$!
pids+=($live_pid)
wait_for 'jack_lsp | grep -q "^Tachyframe:in_1$"' 10 || fail "live has no input port: $(cat "$work/live.out")"
sleep 3
grep -q "^locked" "$work/live.out" || fail "live is not locked to the code: $(cat "$work/live.out")"
measure live "$live_pid"
kill -TERM "$live_pid"
wait "$live_pid" || fail "live exited with status $?"

app_cpu=$(awk 'NR == 1 { print $3 }' "$work/app.txt")
live_cpu=$(awk 'NR == 1 { print $3 }' "$work/live.txt")
echo "--- summary (period $E2E_JACK_PERIOD, LTC flowing)"
echo "CPU, % of one core: app $app_cpu, live $live_cpu"
grep -h "resident\|proportional" "$work/app.txt" "$work/live.txt"
