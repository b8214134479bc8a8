#!/usr/bin/env bash
# Shared pieces of the end-to-end scripts: a private Xvfb display and JACK dummy
# server, launching the app and waiting for its window, the window's geometry and
# the close button that the look-and-feel draws in the title bar.
#
# Source it with the app's path as $1; it sets app, work, artifacts, HOME, DISPLAY,
# JACK_DEFAULT_SERVER and jack_realtime (yes or no), and cleans up every process it
# started on exit. E2E_JACK_PERIOD sets the server's period (256 by default);
# E2E_NO_DISPLAY=1 leaves the display out.
app="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
artifacts="${E2E_ARTIFACTS:-$work/artifacts}"
mkdir -p "$artifacts"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# JACK's command-line clients now and then hang in jack_client_close, after they have
# done their work (a race inside libjack between its notification thread and the
# close; seen in a CI run: jack_lsp, polled by wait_for, never returned). Each call is
# given a few seconds and then killed: a poll just asks again, and a connection made
# before the hang counts as made.
jack_lsp() { timeout -k 1 5 jack_lsp "$@"; }
jack_connect() {
  local status=0
  timeout -k 1 5 jack_connect "$@" || status=$?
  if [ "$status" -eq 124 ] && jack_lsp -c "$1" | grep -qxF "   $2"; then
    status=0
  fi
  return "$status"
}
jack_disconnect() { timeout -k 1 5 jack_disconnect "$@"; }

# thread_ticks <pid> <name for its main thread>: prints "<ticks> <thread id> <name>"
# for every thread of the process, its CPU time so far (user + system) in clock ticks;
# the measuring scripts sample it before and after a stretch.
thread_ticks() {
  local pid=$1 main=$2 task ticks tid name
  for task in /proc/"$pid"/task/*; do
    # The fields after the parenthesised name begin with the state (field 3).
    ticks=$(sed -E 's/^.*\) //' "$task/stat" 2>/dev/null | awk '{ print $12 + $13 }') || continue
    tid=$(basename "$task")
    name=$(tr ' ' '_' < "$task/comm")
    [ "$tid" = "$pid" ] && name="$main"
    echo "$ticks $tid $name/$tid"
  done
}

# cpu_shares <label> <ticks before> <ticks after> <start> <end>: from two thread_ticks
# samples taken at the given instants (date +%s.%N), prints the process's CPU share of
# one core over the stretch, then each busy thread's.
cpu_shares() {
  awk -v hz="$(getconf CLK_TCK)" -v d="$(awk -v a="$4" -v b="$5" 'BEGIN { print b - a }')" -v label="$1" '
    NR == FNR { start[$2] = $1; next }
    { used = $1 - start[$2]; total += used; if (used > 0) busy[$3] += used }
    END {
      printf "%s: CPU %.2f %% of one core over %.1f s\n", label, 100 * total / hz / d, d
      for (n in busy) printf "  %-24s %.2f %%\n", n, 100 * busy[n] / hz / d
    }' <(echo "$2") <(echo "$3")
}
# sample_cpu <label> <pid> <name for its main thread>: the process's CPU shares over
# MEASURE_SECONDS (20 by default), in all and per busy thread, printed and kept in
# $work/<label>.txt. MEASURE_PROFILE=1 also samples it with perf meanwhile, into
# $work/<label>.perf.
sample_cpu() {
  local label=$1 pid=$2 main=$3 before after s0 s1 profiler=
  before="$(thread_ticks "$pid" "$main")"; s0=$(date +%s.%N)
  if [ "${MEASURE_PROFILE:-0}" = 1 ]; then
    perf record -q -F 999 --call-graph dwarf,16384 -p "$pid" -o "$work/$label.perf" -- sleep "${MEASURE_SECONDS:-20}" >/dev/null 2>&1 &
    profiler=$!
  fi
  sleep "${MEASURE_SECONDS:-20}"
  after="$(thread_ticks "$pid" "$main")"; s1=$(date +%s.%N)
  [ -z "$profiler" ] || wait "$profiler" || true
  cpu_shares "$label" "$before" "$after" "$s0" "$s1" | tee "$work/$label.txt"
}

step() { echo "--- $*"; }

# Waits up to $2 seconds for a condition command ($1) to succeed.
wait_for() {
  local tries=$(( $2 * 10 ))
  while ! eval "$1" >/dev/null 2>&1; do
    tries=$(( tries - 1 ))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME

# E2E_NO_DISPLAY=1: no Xvfb, and no DISPLAY at all (for programs without a window).
if [ "${E2E_NO_DISPLAY:-0}" = 1 ]; then
  unset DISPLAY
else
  step "starting Xvfb on a free display"
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  exec 3>&-
  wait_for '[ -s "$work/display" ]' 10 || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
  echo "DISPLAY=$DISPLAY"
fi

step "starting a JACK dummy server"
source "$(dirname "${BASH_SOURCE[0]}")/jack-server-name.sh"
pick_jack_server_name || fail "no JACK server name free"
export JACK_NO_AUDIO_RESERVATION=1

# start_jackd <scheduling options...>: starts the server; fails when it does not come up.
start_jackd() {
  jackd "$@" -d dummy -r 48000 -p "${E2E_JACK_PERIOD:-256}" >"$work/jackd.log" 2>&1 &
  jackd_pid=$!
  pids+=($jackd_pid)
  timeout -k 1 15 jack_wait -w -t 10 >/dev/null && kill -0 "$jackd_pid" 2>/dev/null
}

# E2E_JACK_REALTIME=1 asks for a real-time server (priority E2E_JACK_PRIORITY, 70 by
# default); where the machine does not grant it, the server runs without.
jack_realtime=no
if [ "${E2E_JACK_REALTIME:-0}" = 1 ]; then
  if start_jackd -R -P "${E2E_JACK_PRIORITY:-70}" && ! grep -qi "cannot use real-time\|operation not permitted" "$work/jackd.log"; then
    jack_realtime=yes
  else
    echo "a real-time JACK server was not granted; running without:"
    sed 's/^/  jackd: /' "$work/jackd.log" | tail -n 5
    kill "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
  fi
fi
if [ "$jack_realtime" = no ]; then
  start_jackd --no-realtime || fail "jackd did not start"
fi
echo "JACK_DEFAULT_SERVER=$JACK_DEFAULT_SERVER realtime=$jack_realtime"

# Launches the app; sets app_pid and window (the X window id).
launch() {
  "$app" >>"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  wait_for "xdotool search --all --onlyvisible --pid $app_pid --name '^Tachyframe\$'" 20 || fail "no window appeared"
  window="$(xdotool search --all --onlyvisible --pid "$app_pid" --name '^Tachyframe$' | head -n1)"
}

# Xruns made on purpose, so every run meets them whether or not the machine makes its
# own: start_injector <label> <injector> <input port to feed> <xrun_injector options...>
# starts tests/e2e/XrunInjector.cpp's client feeding that port (the app's in_2, which
# the app sums with in_1: silence changes nothing), so the app and every client after it
# lose the cycles the injector holds up, while the player before it does not. The
# injector's times count from its first cycle. Its JACK client is xrun-injector, or
# $injector_client when set (two injectors at once need two names; a player put after
# one of them loses its cycles too). stop_injector [label] prints its report (one line
# per block, then "xrun-injector blocks=B xruns=X lost-frames=F") and keeps it in
# $artifacts/injector-<label>.txt; without a label, the injector started last.
declare -A injector_pids=()
start_injector() {
  injector_label=$1
  local injector=$2 feed=$3 client="${injector_client:-xrun-injector}"
  shift 3
  "$injector" --name "$client" --feed "$feed" "$@" > "$work/injector-$injector_label.txt" 2>&1 &
  injector_pids[$injector_label]=$!
  pids+=($!)
  wait_for "jack_lsp -c $client:out | grep -q '$feed'" 10 \
    || fail "the xrun injector did not start: $(cat "$work/injector-$injector_label.txt")"
}
stop_injector() {
  local label="${1:-$injector_label}"
  kill -TERM "${injector_pids[$label]}" 2>/dev/null || true
  wait "${injector_pids[$label]}" 2>/dev/null || true
  cp "$work/injector-$label.txt" "$artifacts/"
  sed "s/^/injector-$label: /" "$work/injector-$label.txt"
}

# injector_blocks <period>: xrun_injector's options for single blocks at the times given
# after the period ("2.5 4.0") and one burst at "burst=S" among them; each block holds
# the cycle three periods, so the server loses three cycles (measured: 16 ms at period
# 256, 64 ms at 1024), and a burst is three such blocks four cycles apart.
injector_blocks() {
  local period=$1 t ms
  shift
  ms=$(( (3 * period * 1000 + 47999) / 48000 ))
  for t in "$@"; do
    case "$t" in
      burst=*) printf -- '--burst %s:3:%d:4 ' "${t#burst=}" "$ms" ;;
      *) printf -- '--at %s:%d ' "$t" "$ms" ;;
    esac
  done
}

# Prints "x y width height" of a window.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                           /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# Clicks the close button: the right-most button of the 26-pixel title bar.
click_close() {
  read -r x y w h < <(geometry "$1")
  xdotool mousemove $(( x + w - 16 )) $(( y + 13 )) click 1
}

# wait_exit <pid> [<window>]: waits for the app to quit. Given its window, a close
# click that a just-launched window did not take yet is repeated once after 5 s.
wait_exit() {
  local pid=$1 window=${2:-}
  if [ -n "$window" ] && ! wait_for "! kill -0 $pid" 5; then
    echo "the close click was not taken; clicking again"
    click_close "$window" || true
  fi
  if ! wait_for "! kill -0 $pid" 20; then
    # Where each of its threads stands, to tell a hang from a click that missed.
    if command -v gdb >/dev/null; then
      gdb -p "$pid" -batch -ex "thread apply all bt 25" >"$artifacts/stuck-threads.txt" 2>&1 || true
      grep -E '^(Thread|#)' "$artifacts/stuck-threads.txt" | head -120 >&2 || true
    fi
    import -window root "$artifacts/stuck.png" 2>/dev/null || true
    fail "the app did not quit after the close button"
  fi
  wait "$pid" || fail "the app exited with status $?"
}

