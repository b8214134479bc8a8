#pragma once

// A model MIDI Time Code receiver: assembles quarter-frame sequences from a message stream.

#include "LtcSignal.h"
#include "ProcessorHarness.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace testharness
{
struct QuarterFrameSequence
{
    std::array<int64_t, 8> pieceSamples {};
    Timecode time;   // drop-frame when the rate code says so
    int rateCode = 0;
};

// The timecode and rate code eight quarter-frame pieces (their low nibbles, by piece
// number) carry; drop-frame when the rate code says so.
QuarterFrameSequence timeOfPieces (const std::array<int, 8>& values);

// Takes messages one at a time, as a receiver would, and hands out each complete
// sequence. Pieces out of order are reported as faults and restart the assembly.
class QuarterFrameAssembler
{
public:
    // Returns the sequence that a piece 7 completes.
    std::optional<QuarterFrameSequence> add (int64_t sample, const uint8_t* data, int size);

    std::vector<int64_t> quarterFrameSamples;   // every quarter-frame message, in order
    std::vector<std::string> faults;

private:
    std::array<int, 8> values {};
    QuarterFrameSequence current;
    int expected = 0;
    int64_t previousSample = -1;
};

struct ReceiverResult
{
    std::vector<QuarterFrameSequence> sequences;
    std::vector<int64_t> quarterFrameSamples;
    std::vector<std::string> faults;
};

ReceiverResult receiveQuarterFrames (const std::vector<MidiEvent>&);
}
