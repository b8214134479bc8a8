#include "MtcReceiver.h"

namespace TestHarness
{
ReceiverResult receiveQuarterFrames (const std::vector<MidiEvent>& events)
{
    ReceiverResult result;
    std::array<int, 8> values {};
    QuarterFrameSequence current;
    int expected = 0;
    int64_t previousSample = -1;

    for (const auto& e : events)
    {
        if (e.bytes.empty() || e.bytes[0] != 0xF1)
            continue;
        if (e.bytes.size() != 2)
        {
            result.faults.push_back ("quarter frame of " + std::to_string (e.bytes.size()) + " bytes");
            continue;
        }
        if (e.sample < previousSample)
            result.faults.push_back ("quarter frame out of time order at " + std::to_string (e.sample));
        previousSample = e.sample;
        result.quarterFrameSamples.push_back (e.sample);

        const int piece = e.bytes[1] >> 4;
        if (piece != expected)
        {
            result.faults.push_back ("piece " + std::to_string (piece) + " where piece " + std::to_string (expected)
                                     + " was due at " + std::to_string (e.sample));
            expected = 0;
            if (piece != 0)
                continue;
        }

        values[(size_t) piece] = e.bytes[1] & 0x0F;
        current.pieceSamples[(size_t) piece] = e.sample;
        expected = piece + 1;

        if (piece == 7)
        {
            current.time.frames = values[0] | ((values[1] & 0x1) << 4);
            current.time.seconds = values[2] | ((values[3] & 0x3) << 4);
            current.time.minutes = values[4] | ((values[5] & 0x3) << 4);
            current.time.hours = values[6] | ((values[7] & 0x1) << 4);
            current.rateCode = (values[7] >> 1) & 0x3;
            result.sequences.push_back (current);
            expected = 0;
        }
    }
    return result;
}
}
