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
using namespace testsignals;

// The "mtc <sample> <hex bytes>" lines of decode's output, as MIDI events.
std::vector<testharness::MidiEvent> mtcEvents (const std::string& output)
{
    std::vector<testharness::MidiEvent> events;
    std::istringstream in (output);
    for (std::string line; std::getline (in, line);)
    {
        if (line.rfind ("mtc ", 0) != 0)
            continue;
        std::istringstream fields (line.substr (4));
        long long sample = 0;
        fields >> sample;
        testharness::MidiEvent e { sample, {} };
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

    testharness::MtcChase chase (sampleRate);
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

// tachyframe-cli check on a worn tape: wow, hiss, a dropout of two frames and one of
// many, one frame with its minutes wrong. Every lost frame is a dropout, the bad frame
// is a damaged frame and no break, and the wow is measured frame by frame.
TEST_F (WornRecording, CheckReportsWhatTheTapeDid)
{
    const double sampleRate = 48000.0;
    LtcSignalOptions o;
    o.start = { 10, 0, 0, 0 };
    o.numFrames = 25 * 30;
    o.damage = wrongMinutes (350, 7);   // 10:00:14:00 goes out as 10:07:14:00
    auto signal = wow (makeLtc (o), 0.002, 0.5);

    // Dropouts starting mid-frame: 40 ms (two frames lost), 0.4 s and 10 ms (one frame).
    struct Lost
    {
        double start, duration;
    };
    std::vector<Lost> lost;
    for (auto [frame, samples] : { std::pair { 200, 1920 }, std::pair { 500, 19200 }, std::pair { 650, 480 } })
    {
        const auto before = signal.frames;
        const int64_t from = before[(size_t) frame].firstSample + 960;
        dropout (signal, from, from + samples);
        // From the end of the last frame kept to the start of the next one, less a frame.
        const auto next = std::find_if (signal.frames.begin(), signal.frames.end(), [&] (const auto& f) { return f.firstSample >= from; });
        const auto& kept = *std::prev (next);
        lost.push_back ({ (double) (kept.lastSample + 1) / sampleRate, (double) (next->firstSample - kept.lastSample - 1) / sampleRate });
    }
    addHiss (signal, 20.0, 7);

    const auto wav = writeWav ("worn.wav", signal.samples, { sampleRate, 1, 16 });
    const auto r = clitest::runCli ({ "check", "--json", wav });
    ASSERT_EQ (r.status, 0) << r.err;
    const auto json = juce::JSON::parse (juce::String (r.out));

    const auto* dropouts = json["dropouts"].getArray();
    ASSERT_NE (dropouts, nullptr);
    ASSERT_EQ ((size_t) dropouts->size(), lost.size()) << juce::JSON::toString (json["dropouts"]);
    for (size_t i = 0; i < lost.size(); ++i)
    {
        // The decoder may need a frame or two after the signal returns before it reads one.
        EXPECT_NEAR ((double) (*dropouts)[(int) i]["start_s"], lost[i].start, 0.003);
        EXPECT_GE ((double) (*dropouts)[(int) i]["duration_s"], lost[i].duration - 0.003);
        EXPECT_LE ((double) (*dropouts)[(int) i]["duration_s"], lost[i].duration + 0.085);
    }

    EXPECT_EQ (json["breaks"].getArray()->size(), 0) << juce::JSON::toString (json["breaks"]);
    const auto* damaged = json["damaged_frames"].getArray();
    ASSERT_NE (damaged, nullptr);
    ASSERT_EQ (damaged->size(), 1) << juce::JSON::toString (json["damaged_frames"]);
    EXPECT_EQ ((*damaged)[0]["decoded"].toString(), "10:07:14:00");
    EXPECT_EQ ((*damaged)[0]["expected"].toString(), "10:00:14:00");
    EXPECT_NEAR ((double) (*damaged)[0]["at_s"], 14.0, 0.05);

    // +-0.2 % at 0.5 Hz: 0.4 % peak to peak.
    EXPECT_NEAR ((double) json["speed"]["wow_flutter_pct"], 0.4, 0.05);
    EXPECT_NEAR ((double) json["speed"]["wow_flutter_hz"], 0.5, 0.1);

    const auto text = clitest::runCli ({ "check", wav });
    EXPECT_NE (text.out.find ("dropouts:  3\n"), std::string::npos) << text.out;
    EXPECT_NE (text.out.find ("damaged:   1\n  damaged frame at 0:00:14.0"), std::string::npos) << text.out;
    EXPECT_NE (text.out.find ("10:07:14:00, expected 10:00:14:00"), std::string::npos) << text.out;
    EXPECT_NE (text.out.find ("% peak-to-peak wow and flutter, mostly at 0.5"), std::string::npos) << text.out;
}

// Clean code, at any of the rates: no wow to speak of.
TEST_F (WornRecording, CleanCodeHasNoWow)
{
    for (Rate rate : { Rate::fps24, Rate::fps25, Rate::fps30df })
    {
        SCOPED_TRACE (rateName (rate));
        LtcSignalOptions o;
        o.rate = rate;
        o.numFrames = (int) (framesPerSecond (rate) * 20);
        const auto wav = writeWav ("clean.wav", makeLtc (o).samples, { 48000.0, 1, 16 });
        const auto r = clitest::runCli ({ "check", "--json", wav });
        ASSERT_EQ (r.status, 0) << r.err;
        const auto json = juce::JSON::parse (juce::String (r.out));
        EXPECT_LT ((double) json["speed"]["wow_flutter_pct"], 0.05);
    }
}
