#!/usr/bin/env bash
# Draws docs/jam-example.png: tachyframe-cli check's plot of worn code (dropouts of
# 1 frame, 5 frames and 0.6 s, a frame with a wrong minute, a splice) beside the plot
# of the clean code tachyframe-cli jam regenerates from it.
#
# usage: jam-picture.sh [build folder] [output png]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/docs/jam-example.png}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/tests/worn_ltc_writer" --fps 25 --start 01:00:00:00 --seconds 20 \
  --drop 01:00:03:00+1 --bad 01:00:04:12=7 --drop 01:00:05:12+5 --drop 01:00:08:00+15 \
  --splice 01:00:14:00=02:10:00:00 --splice-gap 700 "$work/worn.wav"
"$build/tachyframe-cli" jam "$work/worn.wav" "$work/jammed.wav"
"$build/tachyframe-cli" check --plot "$work/worn.png" "$work/worn.wav"
"$build/tachyframe-cli" check --plot "$work/jammed.png" "$work/jammed.wav"
convert "$work/worn.png" "$work/jammed.png" -gravity center +append "$out"
echo "wrote $out"
