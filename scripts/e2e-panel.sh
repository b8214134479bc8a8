#!/usr/bin/env bash
# End-to-end run of the front panel, as a user would use it, headless: the app on a
# private Xvfb display and JACK dummy server; LTC played into its inputs must show on
# the display (read off screenshots by display_reader); typing a start offset,
# choosing 30 drop frame and pressing GENERATE must stripe LTC on its outputs (recorded
# and decoded with tachyframe-cli); the rocker, the combo box and the tabs are clicked;
# the window comes back where it was after a relaunch.
#
# Both the display and the generator meet xruns: xrun_injector feeds the app's input 2
# and holds up three of its cycles (and of the recorder after it) at a few times while
# the display follows the code and while the generated code is recorded. The recording
# lacks those cycles: the code read from it may miss the frames they cut, but its labels
# must count on across each cut as the samples lost say (a whole number of periods).
#
# usage: e2e-panel.sh <path to Tachyframe> <path to tachyframe-cli> <path to display_reader>
#                     <path to xrun_injector>
# E2E_ARTIFACTS (optional): folder that receives the screenshots.
# E2E_DOCS (optional): where the README's pictures are drawn again (default docs/;
#   empty: nowhere).
set -euo pipefail

cli="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
reader="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
injector="$(cd "$(dirname "$4")" && pwd)/$(basename "$4")"
# Longer JACK periods make a lost cycle on a busy machine less likely.
export E2E_JACK_PERIOD=1024
source "$(dirname "${BASH_SOURCE[0]}")/e2e-common.sh"

shot() { import -window root "$artifacts/$1.png"; echo "screenshot $artifacts/$1.png"; }
# The app's window alone. A picture the README shows (one of that name in docs/) is
# drawn again there on every run, so it shows the panel as it is; E2E_DOCS names
# another folder for them, or none when empty.
docs="${E2E_DOCS-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/docs}"
window_shot() {
  import -window "$window" "$artifacts/$1.png"
  echo "window picture $artifacts/$1.png"
  if [ -n "$docs" ] && [ -f "$docs/$1.png" ]; then
    cp "$artifacts/$1.png" "$docs/$1.png"
    echo "redrew $docs/$1.png"
  fi
}

# Clicks the centre of a control: click_control <component ID or tab:N>
click_control() {
  local bx by bw bh box
  box="$("$reader" bounds "$1")" || fail "no control $1 on the panel"
  read -r bx by bw bh <<<"$box"
  xdotool mousemove $(( px + bx + bw / 2 )) $(( py + by + bh / 2 )) click 1
}

# read_label <tc FROM TO FPS | fps | dbfs>: prints the difference and the best match.
read_label() {
  local kind=$1; shift
  import -window root "$work/read.png"
  "$reader" "$kind" "$work/read.png" "$px" "$py" "$@"
}

step "launch"
launch
read -r wx wy ww wh < <(geometry "$window")
sleep 1
shot panel-start
out="$("$reader" locate "$artifacts/panel-start.png" "$wx" "$wy")" || fail "the panel is not where the window is"
read -r px py <<<"$out"
echo "panel at $px,$py"
out="$(read_label fps)" || fail "unreadable rate label: $out"
read -r diff text <<<"$out"
[ "$text" = "" ] || fail "the rate label is not empty at start-up ($text)"

step "LTC into input 1: the display follows it"
"$cli" generate --fps 25 --start 01:00:00:00 --seconds 30 "$work/ltc25.wav"
wait_for 'jack_lsp | grep -q "^Tachyframe:in_1$"' 10 || fail "no input port"
# Zero-order hold: at equal rates the samples pass unchanged.
jack-play -b 262144 -c 3 "$work/ltc25.wav" >"$work/play.log" 2>&1 &
player=$!
pids+=($player)
# jack-play names its client after its process.
wait_for "jack_lsp | grep -q '^jack-play-$player:out_1\$'" 10 || fail "jack-play has no port"
# shellcheck disable=SC2046
start_injector display "$injector" Tachyframe:in_2 $(injector_blocks "$E2E_JACK_PERIOD" 1.0 burst=2.0 4.5)
jack_connect "jack-play-$player:out_1" Tachyframe:in_1
sleep 4
out="$(read_label tc 01:00:00:00 01:00:30:00 25)" || fail "the timecode display shows none of the played times: $out"
read -r diff tc <<<"$out"
echo "timecode $tc (difference $diff)"
case "$tc" in 01:00:0[1-9]:*) ;; *) fail "the display shows $tc, not the played code" ;; esac
out="$(read_label fps)" || fail "unreadable rate label: $out"
read -r diff rate <<<"$out"
[ "$rate" = "25 FPS" ] || fail "rate label reads '$rate', not 25 FPS"
out="$(read_label dbfs)" || fail "unreadable level label: $out"
read -r diff level <<<"$out"
echo "level $level dBFS"
awk -v l="$level" 'BEGIN { exit !(l <= -2.5 && l >= -3.6) }' || fail "level reads $level, not about -3 dBFS"
shot panel-running
sleep 1
out="$(read_label tc 01:00:00:00 01:00:30:00 25)" || fail "timecode unreadable: $out"
read -r diff tc2 <<<"$out"
[ "$tc2" != "$tc" ] || fail "the display does not move: still $tc"
kill "$player" 2>/dev/null || true
stop_injector

step "start offset 2.15.12, 30 drop frame, GENERATE"
click_control fld_StartOffset
xdotool key ctrl+a BackSpace
xdotool type --delay 50 "2.15.12"
xdotool key Return
click_control cmb_GenFPS
sleep 0.5
shot combo-open
# Below the box there is no room for four entries of 26 pixels, so the list opens
# above it and its last entry, "30 Drop Frame", sits right on top of the box.
read -r cx cy cw ch < <("$reader" bounds cmb_GenFPS)
xdotool mousemove $(( px + cx + cw / 2 )) $(( py + cy - 13 )) click 1
sleep 0.5
# shellcheck disable=SC2046
start_injector generate "$injector" Tachyframe:in_2 $(injector_blocks "$E2E_JACK_PERIOD" 1.5 burst=2.5 3.5)
jack-record -b 262144 -n 2 -t 5 "$work/generated.wav" >"$work/record.log" 2>&1 &
recorder=$!
pids+=($recorder)
wait_for "jack_lsp | grep -q '^jack-record-$recorder:in_2\$'" 10 || fail "jack-record has no port"
jack_connect Tachyframe:out_1 "jack-record-$recorder:in_1"
jack_connect Tachyframe:out_2 "jack-record-$recorder:in_2"
click_control btn_Generate
sleep 1
shot panel-generating
wait "$recorder" || true
stop_injector
click_control btn_Generate
# The recording begins with the silence before GENERATE; libltc reads the first frame
# only when the code starts at the beginning of what it reads.
python3 "$(dirname "${BASH_SOURCE[0]}")/trim-leading-silence.py" "$work/generated.wav" "$work/trimmed.wav" >/dev/null
"$cli" decode "$work/trimmed.wav" > "$work/generated.txt"
cp "$work/generated.wav" "$work/generated.txt" "$artifacts/"
head -n 3 "$work/generated.txt"
first="$(awk 'NR == 1 { print $3 }' "$work/generated.txt")"
[ "$first" = "00:02:15:12" ] || fail "generated code starts at '$first', not 00:02:15:12"
grep -q "rate=2" "$work/generated.txt" || fail "generated code is not drop frame"
# Consecutive frames, no repeat (no minute boundary in these seconds). Frames may be
# missing only where cycles were lost: there the labels skip as many frames as the
# samples between the frames' ends and the samples lost (a whole number of periods,
# +-4) make up (1000 frames of 29.97 code are 1 601 600 samples). A frame that a cut
# runs through reads as whatever the samples either side make: one frame that does
# not count on is let pass when the next one counts on from the frame before it
# across a cut.
awk -v P="$E2E_JACK_PERIOD" '
     # 0: counts on; c > 0: counts on across a cut of c periods; -1: neither.
     function step(k, d,   lost, c) {
       if (k == 1) return 0
       lost = k * 1601.6 - d; c = int((lost + P / 2) / P)
       return (k > 1 && c >= 1 && c <= 16 && lost - c * P >= -4 && lost - c * P <= 4) ? c : -1
     }
     { split($3, t, ":"); n = t[3] * 30 + t[4]; e = $2
       if (NR == 1) { pn = n; pe = e; next }
       r = step(n - pn, e - pe)
       if (r < 0 && cut == "") { cut = $3; next }
       if (r > 0) { cuts++; cycles += r }
       if (r < 0 || (cut != "" && r == 0)) { print "gap at " (cut != "" ? cut " and " : "") $3 " (" n - pn " labels on over " (e - pe) " samples)"; bad = 1 }
       cut = ""; pn = n; pe = e }
     END { if (cut != "") { print "gap at " cut " at the end"; bad = 1 }
           print "cuts by lost cycles: " cuts + 0 " (" cycles + 0 " periods)"; exit bad }' "$work/generated.txt" \
  || fail "generated code has gaps"
[ "$(wc -l < "$work/generated.txt")" -ge 60 ] || fail "too little generated code was recorded"

step "rocker switch, combo box, tabs"
click_control btn_MTC_Type
sleep 0.3
shot rocker-ff
click_control btn_MTC_Type
click_control cmb_GenFPS
sleep 0.4
click_control cmb_GenFPS
sleep 0.4
click_control tab:2
sleep 0.5
shot help-tab
window_shot help-page
# Scrolled to its end, the help page shows its last lines, the credits, in full.
xdotool mousemove $(( px + 512 )) $(( py + 256 ))
for _ in $(seq 1 40); do xdotool click 5; done
sleep 0.5
window_shot help-page-end
click_control tab:1
sleep 0.5
shot settings-tab
window_shot device-settings-page
click_control tab:0
sleep 0.3

step "quit with the close button and come back at the same place"
read -r wx wy ww wh < <(geometry "$window")
click_close "$window"
wait_exit "$app_pid" "$window"
launch
read -r x2 y2 w2 h2 < <(geometry "$window")
[ "$x2" -eq "$wx" ] && [ "$y2" -eq "$wy" ] || fail "window came back at $x2,$y2 instead of $wx,$wy"
click_close "$window"
wait_exit "$app_pid" "$window"

echo "PASS"
