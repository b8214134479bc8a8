#pragma once

// tachyframe-cli: runs the Tachyframe processor offline.
//   decode   - feeds a WAV/AIFF recording through the processor and prints each handled
//              frame (and, with --mtc, each MIDI message) with its sample index;
//   generate - runs the processor's LTC generator and writes its output as a WAV file;
//   check    - reports the quality of the LTC in a recording (rate, speed, level, user
//              bits, dropouts, breaks, damaged frames), as text or JSON, with a picture.

#include <juce_core/juce_core.h>

#include <ostream>

namespace TachyframeCli
{
constexpr int exitOk = 0;
constexpr int exitBadInput = 2;

// Runs one command line (without the program name). Normal output goes to out,
// diagnostics (one line) to err. Returns the process exit status.
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

const char* usage();
}
