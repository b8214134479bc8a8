#!/usr/bin/env bash
# End-to-end run of the desktop application, as a user would run it, headless:
# a private Xvfb display and a private JACK dummy server, the app launched with a
# fresh home folder, its JACK ports checked, its window closed with the close button
# the look-and-feel draws in the title bar, the settings file checked, and a second
# launch checked to restore the stored window position; an interrupt (Ctrl-C) must
# quit and save as well. Two instances at once must both run and leave a
# well-formed settings file.
#
# usage: e2e-shell.sh <path to Tachyframe>
# E2E_ARTIFACTS (optional): folder that receives the screenshot and the settings file.
# E2E_DOCS (optional): where the README's picture of the window is drawn again
#   (default docs/; empty: nowhere).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/e2e-common.sh"
settings="$HOME/.config/Tachyframe/Tachyframe.settings"

value_of() { sed -n "s/.*<VALUE name=\"$1\" val=\"\([^\"]*\)\".*/\1/p" "$settings"; }

step "first launch, no settings file"
launch
read -r x y w h < <(geometry "$window")
echo "window $window at $x,$y size ${w}x$h"
[ "$w" -ge 1024 ] && [ "$h" -ge $(( 512 + 26 )) ] || fail "window too small: ${w}x$h"
[ "$x" -eq $(( (1400 - w) / 2 )) ] || fail "window not centred horizontally (x=$x)"

step "JACK ports of the app"
wait_for 'jack_lsp | grep -q "^Tachyframe:out_2$"' 10 || fail "no JACK ports"
jack_lsp -c > "$work/ports"
cat "$work/ports"
for port in in_1 in_2 out_1 out_2; do
  grep -q "^Tachyframe:$port\$" "$work/ports" || fail "port Tachyframe:$port missing"
  # The line after a port lists its connections, indented.
  awk -v p="Tachyframe:$port" '$0 == p {getline; if ($0 ~ /^ +system:/) found=1} END {exit !found}' "$work/ports" \
    || fail "Tachyframe:$port is not connected"
done

step "screenshot"
sleep 0.5
import -window root "$artifacts/shell-screen.png"
import -window "$window" "$artifacts/shell-window.png"
echo "saved $artifacts/shell-screen.png and $artifacts/shell-window.png"
# The README's picture of the window at start-up is drawn again on every run (E2E_DOCS
# names another folder for it, or none when empty).
docs="${E2E_DOCS-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/docs}"
if [ -n "$docs" ] && [ -f "$docs/shell-window.png" ]; then
  cp "$artifacts/shell-window.png" "$docs/shell-window.png"
  echo "redrew $docs/shell-window.png"
fi

step "closing with the title-bar close button"
click_close "$window"
wait_exit "$app_pid" "$window"

[ -f "$settings" ] || fail "no settings file at $settings"
cp "$settings" "$artifacts/Tachyframe.settings"
cat "$settings"
for key in filterState audioSetup shouldMuteInput windowX windowY; do
  grep -q "<VALUE name=\"$key\"" "$settings" || fail "key $key missing from the settings file"
done
[ "$(value_of windowX)" = "$x" ] && [ "$(value_of windowY)" = "$y" ] || fail "stored position is not $x,$y"
[ "$(value_of shouldMuteInput)" = "0" ] || fail "shouldMuteInput is not 0"
[ -f "$HOME/.config/Brindlewave/Tachyframe/Tachyframe.globals" ] || fail "no processor settings file"
[ ! -e "$HOME/.config/Brindlewave/Tachyframe/CrashLog.txt" ] || fail "a crash log appeared"

step "second launch restores a stored position"
sed -i -e 's/name="windowX" val="[^"]*"/name="windowX" val="40"/' \
       -e 's/name="windowY" val="[^"]*"/name="windowY" val="30"/' "$settings"
launch
read -r x y w h < <(geometry "$window")
echo "window at $x,$y"
[ "$x" -eq 40 ] && [ "$y" -eq 30 ] || fail "position not restored (got $x,$y)"
click_close "$window"
wait_exit "$app_pid" "$window"
[ "$(value_of windowX)" = "40" ] && [ "$(value_of windowY)" = "30" ] || fail "position not kept"

step "an interrupt from the terminal quits and saves too"
sed -i -e 's/name="windowX" val="[^"]*"/name="windowX" val="-100"/' "$settings"
launch
read -r x y w h < <(geometry "$window")
[ "$x" -eq $(( (1400 - w) / 2 )) ] || fail "window not centred with windowX -100 (x=$x)"
kill -INT "$app_pid"
wait_exit "$app_pid"
[ "$(value_of windowX)" = "$x" ] && [ "$(value_of windowY)" = "$y" ] || fail "position not saved after the interrupt"

step "two instances at once"
launch
first_pid=$app_pid first_window=$window
xdotool windowmove "$first_window" 100 120
launch
second_pid=$app_pid second_window=$window
[ "$first_pid" != "$second_pid" ] || fail "the second instance did not start"
kill -0 "$first_pid" || fail "the first instance ended"
xdotool windowmove "$second_window" 200 220
sleep 0.5
click_close "$first_window"
wait_exit "$first_pid" "$first_window"
click_close "$second_window"
wait_exit "$second_pid" "$second_window"
cat "$settings"
[ "$(tr -d '\r' < "$settings" | tail -n1)" = "</PROPERTIES>" ] || fail "settings file is not complete"
[ "$(grep -c '<VALUE name=' "$settings")" -eq 5 ] || fail "settings file does not hold exactly five keys"
[ "$(value_of windowX)" = "200" ] && [ "$(value_of windowY)" = "220" ] || fail "the last instance to save did not win"
leftovers="$(find "$(dirname "$settings")" -mindepth 1 ! -name Tachyframe.settings)"
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"
[ ! -e "$HOME/.config/Brindlewave/Tachyframe/CrashLog.txt" ] || fail "a crash log appeared"

step "no audio device at all: starts, shows its window, quits and saves"
rm -f "$settings"
JACK_DEFAULT_SERVER="tf-e2e-nobody-$$" launch
read -r x y w h < <(geometry "$window")
click_close "$window"
wait_exit "$app_pid" "$window"
for key in filterState audioSetup shouldMuteInput windowX windowY; do
  grep -q "<VALUE name=\"$key\"" "$settings" || fail "key $key missing after a run without devices"
done

step "a crash leaves a crash log"
crashlog="$HOME/.config/Brindlewave/Tachyframe/CrashLog.txt"
launch
kill -SEGV "$app_pid"
wait_for "! kill -0 $app_pid" 20 || fail "the app survived SIGSEGV"
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 137 ] || fail "expected the crash handler to end the app with SIGKILL, got status $status"
[ -f "$crashlog" ] || fail "no crash log"
cp "$crashlog" "$artifacts/CrashLog.txt"
head -n2 "$crashlog"
head -n1 "$crashlog" | grep -q '^Stack trace recorded on [0-9]\{1,2\} [A-Z][a-z][a-z] [0-9]\{4\} [0-9]\{1,2\}:[0-9][0-9]:[0-9][0-9]'$'\r''$' \
  || fail "bad first line of the crash log"
[ "$(tail -c 19 "$crashlog")" = "Signal 11 (SIGSEGV)" ] || fail "crash log does not end with the signal"

echo "PASS"
