/*
 * Rebuilds timecodes from a stream of MIDI quarter-frame messages. receiveQuarterFrames feeds the
 * events in order to one assembler, which skips messages of other kinds and stores low nibbles
 * until pieces 0 to 7 have come in a row. timeOfPieces then packs the eight nibbles into a time,
 * and the positions and faults gathered meanwhile move into the result.
 */
#include "MtcReceiver.h"

namespace testharness
{
QuarterFrameSequence timeOfPieces (const std::array<int, 8>& values)
{
    QuarterFrameSequence s;
    s.time.frames = values[0] | ((values[1] & 0x1) << 4);
    s.time.seconds = values[2] | ((values[3] & 0x3) << 4);
    s.time.minutes = values[4] | ((values[5] & 0x3) << 4);
    s.time.hours = values[6] | ((values[7] & 0x1) << 4);
    // With piece 7 at 5 (binary 0101), bit 0 adds 16 to the hours and the next two bits give rate
    // code 2, hence drop-frame.
    s.rateCode = (values[7] >> 1) & 0x3;
    s.time.dropFrame = s.rateCode == 2;
    return s;
}

std::optional<QuarterFrameSequence> QuarterFrameAssembler::add (int64_t sample, const uint8_t* data, int size)
{
    if (size < 1 || data[0] != 0xF1)
        return std::nullopt;
    if (size != 2)
    {
        faults.push_back ("quarter frame of " + std::to_string (size) + " bytes");
        return std::nullopt;
    }
    if (sample < previousSample)
        faults.push_back ("quarter frame out of time order at " + std::to_string (sample));
    previousSample = sample;
    quarterFrameSamples.push_back (sample);

    const int piece = data[1] >> 4;
    if (piece != expected)
    {
        faults.push_back ("piece " + std::to_string (piece) + " where piece " + std::to_string (expected)
                          + " was due at " + std::to_string (sample));
        // A piece 0 goes on from here as a new start. After 0, 1, 3 the pieces 4 to 7 each add a
        // fault too, until the next 0.
        expected = 0;
        if (piece != 0)
            return std::nullopt;
    }

    values[(size_t) piece] = data[1] & 0x0F;
    current.pieceSamples[(size_t) piece] = sample;
    expected = piece + 1;
    if (piece != 7)
        return std::nullopt;

    const auto named = timeOfPieces (values);
    // named has no piece positions, so only its time and rate code are copied over.
    current.time = named.time;
    current.rateCode = named.rateCode;
    expected = 0;
    return current;
}

ReceiverResult receiveQuarterFrames (const std::vector<MidiEvent>& events)
{
    QuarterFrameAssembler assembler;
    ReceiverResult result;
    for (const auto& e : events)
        if (auto seq = assembler.add (e.sample, e.bytes.data(), (int) e.bytes.size()))
            result.sequences.push_back (*seq);
    result.quarterFrameSamples = std::move (assembler.quarterFrameSamples);
    result.faults = std::move (assembler.faults);
    return result;
}
}
