#!/usr/bin/env bash
# Runs a GUI test program on a private Xvfb display that is stopped afterwards.
# Usage: run_gui_tests.sh <test-program> [arguments...]
set -euo pipefail

fifo_dir="$(mktemp -d)"
mkfifo "$fifo_dir/display"
# -displayfd lets the server pick a free display number and report it.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"; }
trap cleanup EXIT

read -r -t 20 display_number <"$fifo_dir/display"
export DISPLAY=":$display_number"
"$@"
