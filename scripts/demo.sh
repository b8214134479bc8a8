#!/usr/bin/env bash
# Headless demonstration: generates ten seconds of 25 fps LTC with the CLI and
# decodes it back, printing every frame and the MIDI Time Code it produces.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TACHYFRAME_BUILD_DIR:-$root/build}"
cli="$build/tachyframe-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$cli" generate --fps 25 --start 01:00:00:00 --seconds 10 "$work/ltc25.wav"
echo "generated $work/ltc25.wav (10 s of 25 fps LTC from 01:00:00:00); decoding it:"
"$cli" decode --mtc "$work/ltc25.wav"
