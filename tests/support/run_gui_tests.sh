#!/usr/bin/env bash
# Runs a GUI test program on a private Xvfb display that is stopped afterwards.
# Usage: run_gui_tests.sh <test-program> [arguments...]
# Listing the tests (--gtest_list_tests, as ctest's discovery does) needs no display.
set -euo pipefail

for arg in "$@"; do
  if [[ "$arg" == --gtest_list_tests ]]; then
    exec "$@"
  fi
done

fifo_dir="$(mktemp -d)"
mkfifo "$fifo_dir/display"
# -displayfd lets the server pick a free display number and report it, so tests
# running in parallel never share one.
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$fifo_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"; }
trap cleanup EXIT

read -r -t 20 display_number <"$fifo_dir/display"
export DISPLAY=":$display_number"
"$@"
