#!/usr/bin/env bash
# Checks that tachyframe-cli loads the font and image libraries only when a command
# draws: none of them is among the libraries the program needs at start, and yet
# `check --plot` draws its picture, text included.
#
# usage: check-cli-libraries.sh <tachyframe-cli> [sanitized]
#
# In a sanitized build the instrumentation registers every global with the runtime, so
# the link cannot leave out JUCE's unused image loader, and libjpeg stays needed there;
# FreeType and libpng, opened on first use, are not needed in any build.
set -euo pipefail
cli="$1"
unneeded='freetype|png|jpeg'
[ "${2:-}" = sanitized ] && unneeded='freetype|png'
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

needed="$(readelf -d "$cli" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
grep -q '^libltc' <<<"$needed" || { echo "FAIL: no libraries read from $cli" >&2; exit 1; }
if found="$(grep -E "^lib($unneeded)" <<<"$needed")"; then
  echo "FAIL: $cli loads at start: $(tr '\n' ' ' <<<"$found")" >&2
  exit 1
fi

"$cli" generate --fps 25 --start 01:00:00:00 --seconds 2 "$work/code.wav" >/dev/null
LD_DEBUG=libs "$cli" check --plot "$work/plot.png" "$work/code.wav" >/dev/null 2>"$work/loads.txt"
grep -q 'calling init: .*libfreetype' "$work/loads.txt" \
  || { echo "FAIL: check --plot did not load FreeType" >&2; exit 1; }
size="$(identify -format '%m %wx%h' "$work/plot.png")"
[ "$size" = "PNG 1600x560" ] || { echo "FAIL: the plot is '$size', not a 1600x560 PNG" >&2; exit 1; }
# The title is light text on the dark background: drawn only if the fonts work.
title="$(convert "$work/plot.png" -crop 400x30+0+0 -colorspace Gray -format '%[fx:maxima]' info:)"
awk -v t="$title" 'BEGIN { exit !(t > 0.6) }' || { echo "FAIL: no title text in the plot (brightest $title)" >&2; exit 1; }
echo "PASS: $cli loads the picture libraries only to draw"
