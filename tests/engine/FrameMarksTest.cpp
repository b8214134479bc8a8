// The frame marks network timecode follows, through the processor: from the MIDI Time
// Code while decoding, from the generated code in every generator mode. A written
// frame's mark must sit where the frame leaves the output (its start in the output,
// found by libltc, moved on by the generator's delay, less the output delay), count on
// without a break for as long as code is written (after the input ends, too), and
// none of the MIDI Time Code's marks may come beside them.

#include "CaseName.h"
#include "LtcSignal.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace testsignals;
using namespace testharness;

namespace
{
using Mode = PluginProjectAudioProcessor::GeneratorMode;
using MtcState = PluginProjectAudioProcessor::MtcState;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// As on the JACK dummy server at period 256: a period of input and of output latency;
// the output delay is the input latency and two blocks.
constexpr int64_t generatorDelay = 2 * blockSize;
constexpr int64_t outputDelay = 3 * blockSize;

struct Marks : PluginProjectAudioProcessor::FrameMarkObserver
{
    struct Mark
    {
        int64_t due;
        MtcScheduler::FrameStart frame;
    };
    void frameMarked (int64_t due, const MtcScheduler::FrameStart& f) noexcept override { fromMtc.push_back ({ due, f }); }
    void frameWritten (int64_t due, const MtcScheduler::FrameStart& f) noexcept override { written.push_back ({ due, f }); }
    void blockMarked (int64_t, int, MtcState state) noexcept override { states.push_back (state); }

    std::vector<Mark> fromMtc, written;
    std::vector<MtcState> states;
};

// Where each frame of the output begins (libltc's start, forward play), by its time.
std::map<int64_t, int64_t> outputFrameStarts (const std::vector<float>& output, int fps, bool drop)
{
    std::map<int64_t, int64_t> starts;
    LTCDecoder* decoder = ltc_decoder_create ((int) (sampleRate / fps), 64);
    for (size_t pos = 0; pos < output.size(); pos += 1024)
    {
        const size_t n = std::min<size_t> (1024, output.size() - pos);
        ltc_decoder_write_float (decoder, const_cast<float*> (output.data() + pos), n, (ltc_off_t) pos);
        LTCFrameExt frame;
        while (ltc_decoder_read (decoder, &frame))
        {
            SMPTETimecode t {};
            ltc_frame_to_time (&t, &frame.ltc, 0);
            starts[FrameCount::labelOf (Timecode::fromSmpte (t, drop), fps, drop)] = frame.off_start;
        }
    }
    ltc_decoder_free (decoder);
    return starts;
}

struct MarksCase
{
    const char* name;
    bool generate;
    Mode mode;
    int rateIndex;     // free run: 0 = 24, 1 = 25, 2 = 30, 3 = 29.97 drop-frame
    int inputFrames;   // 25 fps code played in (0: none), then silence
    int fps;
    bool drop;
    Timecode first;        // the first frame marked
    MtcState finalState;   // the state the last block gives
    bool marksAtTheEnd;    // frames still marked in the last half second
};

class FrameMarks : public ::testing::TestWithParam<MarksCase>
{};

TEST_P (FrameMarks, FollowTheCodeThatLeaves)
{
    const auto& c = GetParam();
    LtcSignalOptions o;
    o.rate = Rate::fps25;
    o.start = { 1, 0, 0, 0 };
    o.numFrames = std::max (1, c.inputFrames);
    o.leadingSilence = 2400;
    auto input = makeLtc (o);
    if (c.inputFrames == 0)
        std::fill (input.samples.begin(), input.samples.end(), 0.0f);
    appendSilence (input, (int64_t) (4.0 * sampleRate));   // past a second of freewheel

    PluginProjectAudioProcessor processor;
    Harness h (processor);
    h.prepare (sampleRate, blockSize);
    processor.setMtcOutputDelaySamples (outputDelay);
    processor.setGeneratorDelaySamples (generatorDelay);
    Marks marks;
    processor.setFrameMarkObserver (&marks);
    if (c.generate)
    {
        processor.setGeneratorMode (c.mode);
        processor.generatorRateIndex = c.rateIndex;
        ASSERT_TRUE (processor.startGenerator (2, 0, 0, 0));
    }
    std::vector<float> output;
    h.outputCapture = &output;
    h.run (input.samples, fixedBlocks (blockSize));
    processor.setFrameMarkObserver (nullptr);

    const auto& got = c.generate ? marks.written : marks.fromMtc;
    EXPECT_TRUE ((c.generate ? marks.fromMtc : marks.written).empty()) << "marks from both sources";
    ASSERT_EQ (marks.states.size(), (input.samples.size() + blockSize - 1) / blockSize);
    EXPECT_EQ (marks.states.back(), c.finalState);
    if (c.first.hours < 0)
    {
        EXPECT_TRUE (got.empty());
        return;
    }
    ASSERT_GT (got.size(), 20u);
    EXPECT_EQ (got.front().frame.time.toString(), c.first.toString());

    const auto starts = outputFrameStarts (output, c.fps, c.drop);
    int judged = 0;
    for (size_t i = 0; i < got.size(); ++i)
    {
        const auto& m = got[i];
        EXPECT_EQ (m.frame.fps, c.fps);
        EXPECT_EQ (m.frame.time.dropFrame, c.drop);
        const auto label = FrameCount::labelOf (m.frame.time, c.fps, c.drop);
        if (i > 0)
        {
            ASSERT_EQ (label, FrameCount::labelOf (got[i - 1].frame.time, c.fps, c.drop) + 1) << "after mark " << i - 1;
        }
        // The first jammed frame is cut short to meet the input's phase.
        if (! c.generate || i == 0)
            continue;
        EXPECT_NEAR (m.frame.speed, 1.0, 0.01) << i;
        // libltc places a frame's start to a few samples.
        if (const auto s = starts.find (label); s != starts.end())
        {
            EXPECT_NEAR ((double) m.due, (double) (s->second + generatorDelay - outputDelay), 4.0) << m.frame.time.toString();
            ++judged;
        }
    }
    if (c.generate)
    {
        EXPECT_GT (judged, (int) got.size() * 9 / 10);
    }
    const auto lastDue = got.back().due + outputDelay - generatorDelay;
    if (c.marksAtTheEnd)
    {
        EXPECT_GT (lastDue, (int64_t) input.samples.size() - (int64_t) (0.5 * sampleRate));
    }
    else
    {
        EXPECT_LT (lastDue, (int64_t) input.samples.size() - (int64_t) (2.0 * sampleRate));
    }
}

constexpr Timecode none { -1, 0, 0, 0 };

INSTANTIATE_TEST_SUITE_P (
    Modes, FrameMarks,
    ::testing::Values (
        // Decoding: the MIDI Time Code's marks, which end with its freewheel.
        MarksCase { "decoding", false, Mode::freeRun, 0, 100, 25, false, { 1, 0, 0, 4 }, MtcState::noCode, false },
        // Free run with nothing coming in: from the start offset, to the end.
        MarksCase { "freeRun25", true, Mode::freeRun, 1, 0, 25, false, { 2, 0, 0, 0 }, MtcState::locked, true },
        MarksCase { "freeRun2997", true, Mode::freeRun, 3, 0, 30, true, { 2, 0, 0, 0 }, MtcState::locked, true },
        MarksCase { "freeRun24OverInput", true, Mode::freeRun, 0, 100, 24, false, { 2, 0, 0, 0 }, MtcState::locked, true },
        // Jammed: the input's time, counting on long after the input has gone.
        MarksCase { "jamOnce", true, Mode::jamOnce, 1, 100, 25, false, { 1, 0, 0, 3 }, MtcState::locked, true },
        MarksCase { "jamContinuous", true, Mode::jamContinuous, 1, 100, 25, false, { 1, 0, 0, 3 }, MtcState::freewheel, true },
        // Nothing to jam to, nothing to follow: no code, no marks.
        MarksCase { "jamWithoutInput", true, Mode::jamContinuous, 1, 0, 25, false, none, MtcState::noCode, false },
        MarksCase { "followMtcWithoutMtc", true, Mode::followMtc, 1, 0, 25, false, none, MtcState::noCode, false }),
    testsupport::CaseName());
}   // namespace

namespace
{
// The MIDI Time Code of free-running code goes out with the code the output carries:
// each sequence's piece 0 where the frame it names leaves the output (its start in the
// output, moved on by the generator's delay), less the output delay, as its marks; also
// where the MIDI output's delay is shorter than the generator's.
TEST (FreeRunningCode, MidiTimeCodeLeavesWithTheWrittenFrame)
{
    for (const auto& [mtcDelay, codeDelay] : { std::pair<int64_t, int64_t> { outputDelay, generatorDelay }, { 0, 3 * blockSize } })
    {
        SCOPED_TRACE ("MIDI delay " + std::to_string (mtcDelay) + ", generator delay " + std::to_string (codeDelay));
        PluginProjectAudioProcessor processor;
        Harness h (processor);
        h.prepare (sampleRate, blockSize);
        processor.setMtcOutputDelaySamples (mtcDelay);
        processor.setGeneratorDelaySamples (codeDelay);
        processor.setGeneratorMode (Mode::freeRun);
        processor.generatorRateIndex = 1;   // 25
        ASSERT_TRUE (processor.startGenerator (2, 0, 0, 0));
        std::vector<float> output;
        h.outputCapture = &output;
        h.run (std::vector<float> ((size_t) (3.0 * sampleRate), 0.0f), fixedBlocks (blockSize));

        const auto starts = outputFrameStarts (output, 25, false);
        int pieces[8] {};
        int64_t pieceZero = -1;
        int judged = 0;
        for (const auto& m : h.recording.midi)
        {
            if (m.bytes.size() != 2 || m.bytes[0] != 0xf1)
                continue;
            const int piece = m.bytes[1] >> 4;
            pieces[piece] = m.bytes[1] & 0x0f;
            if (piece == 0)
                pieceZero = m.sample;
            if (piece != 7 || pieceZero < 0)
                continue;
            const Timecode named { (pieces[7] & 1) << 4 | pieces[6], pieces[5] << 4 | pieces[4], pieces[3] << 4 | pieces[2],
                                   (pieces[1] & 1) << 4 | pieces[0] };
            const auto s = starts.find (FrameCount::labelOf (named, 25, false));
            ASSERT_NE (s, starts.end()) << named.toString() << " was never written";
            EXPECT_NEAR ((double) pieceZero, (double) (s->second + codeDelay - mtcDelay), 4.0) << named.toString();
            ++judged;
            pieceZero = -1;
        }
        EXPECT_GT (judged, 30);
    }
}
}   // namespace
