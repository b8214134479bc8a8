#!/usr/bin/env bash
# Photographs the all-types test layout in its window on a private Xvfb display.
# Usage: screenshot-all-types.sh <all_types_window program> <output.png>
# Fails when the window does not appear or the picture is (nearly) blank.
set -euo pipefail
viewer="$1"
out="$2"
mkdir -p "$(dirname "$out")"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1080x720x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export HOME="$work"

"$viewer" 60 >"$work/viewer.log" 2>&1 &
pid=$!
pids+=($pid)
found=""
for _ in $(seq 200); do
  if xdotool search --all --onlyvisible --pid "$pid" --name '^All types$' >/dev/null 2>&1; then found=1; break; fi
  sleep 0.1
done
[ -n "$found" ] || { cat "$work/viewer.log" >&2; echo "FAIL: the window did not appear" >&2; exit 1; }
sleep 1.5   # let the first paint (drop shadows, pictures) settle
import -window root "$out"

colours="$(convert "$out" -format %k info:)"
echo "screenshot $out: $colours colours"
[ "$colours" -gt 200 ] || { echo "FAIL: the screenshot looks blank ($colours colours)" >&2; exit 1; }
