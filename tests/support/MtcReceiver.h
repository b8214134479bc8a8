#pragma once

// A model MIDI Time Code receiver: assembles quarter-frame sequences from a message stream.

#include "LtcSignal.h"
#include "ProcessorHarness.h"

#include <array>
#include <string>
#include <vector>

namespace TestHarness
{
struct QuarterFrameSequence
{
    std::array<int64_t, 8> pieceSamples {};
    TestSignals::Timecode time;
    int rateCode = 0;
};

struct ReceiverResult
{
    std::vector<QuarterFrameSequence> sequences;
    std::vector<int64_t> quarterFrameSamples;   // every quarter-frame message, in order
    std::vector<std::string> faults;            // out-of-order pieces, broken sequences
};

ReceiverResult receiveQuarterFrames (const std::vector<MidiEvent>&);
}
