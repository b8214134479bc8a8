#pragma once

// tachyframe-cli live: the app's LTC -> MIDI Time Code conversion without a window.
//
// It runs the app's processor behind an AudioProcessorPlayer on a JUCE audio device
// (JACK when a server runs, else ALSA) and sends the MTC through the same MtcOutputs
// as the app: the JACK MIDI port "Tachyframe MTC:mtc_out" and, when asked, a MIDI
// output device through the timed sender. It links the engine and the MIDI sending,
// none of the window code. Runs until SIGINT or SIGTERM (exit 0) or until the JACK
// server goes away (exit 3); the usage text lists every exit status.

#include <juce_core/juce_core.h>

#include <ostream>

namespace TachyframeCli
{
// Runs `live` with its arguments (after the word "live") on the calling thread, which
// must be JUCE's message thread. statusOnTerminal: out is a terminal, so the status
// line is rewritten in place (unless --quiet).
int runLive (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool statusOnTerminal);
}   // namespace TachyframeCli
