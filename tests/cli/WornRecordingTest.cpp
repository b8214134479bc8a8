// tachyframe-cli decode --mtc on a worn recording: the MIDI Time Code it prints is what
// a DAW could chase through short dropouts and a bad frame without a break.

#include "CliTestSupport.h"
#include "LtcSignal.h"
#include "MtcChase.h"
#include "TapeEdits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace
{
using namespace TestSignals;

// The "mtc <sample> <hex bytes>" lines of decode's output, as MIDI events.
std::vector<TestHarness::MidiEvent> mtcEvents (const std::string& output)
{
    std::vector<TestHarness::MidiEvent> events;
    std::istringstream in (output);
    for (std::string line; std::getline (in, line);)
    {
        if (line.rfind ("mtc ", 0) != 0)
            continue;
        std::istringstream fields (line.substr (4));
        long long sample = 0;
        fields >> sample;
        TestHarness::MidiEvent e { sample, {} };
        for (std::string hex; fields >> hex;)
            e.bytes.push_back ((uint8_t) std::stoi (hex, nullptr, 16));
        events.push_back (e);
    }
    return events;
}

class WornRecording : public clitest::FilesTest
{
};
}   // namespace

TEST_F (WornRecording, DecodeMtcIsChasedWithoutABreak)
{
    const double sampleRate = 48000.0;
    LtcSignalOptions o;
    o.start = { 10, 0, 0, 0 };
    o.numFrames = 250;
    o.leadingSilence = 12000;
    o.damage = wrongMinutes (100, 7);   // 10:00:04:00 goes out as 10:07:04:00
    auto signal = makeLtc (o);
    const Timecode badLabel { 10, 7, 4, 0 };
    appendSilence (signal, 2 * (int64_t) sampleRate);

    // A dropout of two frames and one of 0.4 s, both starting mid-frame.
    const auto timeline = signal.frames;
    for (auto [frame, samples] : { std::pair { 50, 2 * 1920 }, std::pair { 175, 19200 } })
    {
        const int64_t from = timeline[(size_t) frame].firstSample + 640;
        dropout (signal, from, from + samples);
    }
    const int64_t codeEnd = signal.frames.back().lastSample;

    const auto wav = writeWav ("worn.wav", signal.samples, { sampleRate, 1, 16 });
    const auto dec = clitest::runCli ({ "decode", "--mtc", wav });
    ASSERT_EQ (dec.status, 0) << dec.err;

    TestHarness::MtcChase chase (sampleRate);
    chase.add (mtcEvents (dec.out));
    chase.finish ((int64_t) signal.samples.size());

    ASSERT_FALSE (chase.sequences.empty());
    EXPECT_TRUE (chase.faults.empty()) << chase.faults.front();
    const auto stopsInCode = std::count_if (chase.stops.begin(), chase.stops.end(), [&] (const auto& s) { return s.lastQuarterFrame < codeEnd; });
    EXPECT_EQ (stopsInCode, 0);
    EXPECT_TRUE (chase.relocations.empty()) << "the first at " << chase.relocations.front().sample;
    EXPECT_EQ (chase.locks.size(), 1u);
    EXPECT_FALSE (std::any_of (chase.sequences.begin(), chase.sequences.end(), [&] (const auto& s) { return s.time == badLabel; }));
    EXPECT_FALSE (std::any_of (chase.fullFrames.begin(), chase.fullFrames.end(), [&] (const auto& f) { return f.time == badLabel; }));

    // Every sequence while the code plays names a frame of the tape, beginning at its piece 0.
    const auto offsets = chase.offsetsFrom (timeline);
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        const auto& seq = chase.sequences[i];
        if (seq.anchor() >= codeEnd - 1920 / 2)
            continue;   // the frame after the last one: the code has stopped
        ASSERT_TRUE (offsets[i].has_value()) << "sequence at " << seq.anchor() << " names " << seq.time.toString();
        EXPECT_LE (std::llabs (*offsets[i]), 48) << seq.time.toString();
    }
}
