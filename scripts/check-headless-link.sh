#!/usr/bin/env bash
# Checks that a program links no window code: none of its symbols belongs to the
# front panel (the processor's editor), the layout-driven UI engine, the widget
# library or the app's window and holder, while the MIDI Time Code outputs are there
# (so an empty or stripped symbol table cannot pass).
#
# usage: check-headless-link.sh <program>
set -euo pipefail
program="$1"
symbols="$(nm -C "$program")"

grep -q 'KelStandalone::MtcOutputs::beginCycle' <<<"$symbols" \
  || { echo "FAIL: $program has no MTC outputs in its symbols (stripped?)" >&2; exit 1; }

window_code='PluginProjectAudioProcessorEditor|PluginUI::|KelStandalone::StandaloneFilterWindow|KelStandalone::StandalonePluginHolder|KelStandalone::FreewheelSetting|KelCustomComboBox|KelCustomKnob|KelDialogWindow|KelHtmlTextEdit'
if found="$(grep -E "$window_code" <<<"$symbols")"; then
  echo "FAIL: $program links window code:" >&2
  head -n 20 <<<"$found" >&2
  exit 1
fi
echo "PASS: $program links no window code"
