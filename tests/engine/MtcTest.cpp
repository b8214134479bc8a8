// MIDI Time Code output: message bytes, frame naming, full frames, and the
// quarter-frame stream as a receiver assembles it, at every block size, rate, speed,
// direction and output delay.

#include "LtcSignal.h"
#include "MtcMessages.h"
#include "MtcReceiver.h"
#include "MtcTimeline.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace testsignals;
using namespace testharness;

namespace
{
std::vector<uint8_t> fullFrameBytes (const Timecode& t, int rateCode)
{
    std::vector<uint8_t> out (Mtc::fullFrameLength);
    Mtc::fullFrame (out.data(), t, rateCode);
    return out;
}

std::vector<uint8_t> quarterFrameBytes (const Timecode& t, int rateCode)
{
    std::vector<uint8_t> out;
    for (int piece = 0; piece < 8; ++piece)
        out.push_back (Mtc::quarterFrameData (piece, t, rateCode));
    return out;
}

Timecode fullFrameTime (const std::vector<uint8_t>& m) { return { m[5] & 0x1F, m[6], m[7], m[8], (m[5] >> 5) == 2 }; }

// Index of the encoded frame whose first sample is nearest `sample`.
size_t frameStartingNear (const LtcSignal& s, int64_t sample)
{
    size_t best = 0;
    for (size_t i = 1; i < s.frames.size(); ++i)
        if (std::llabs (s.frames[i].firstSample - sample) < std::llabs (s.frames[best].firstSample - sample))
            best = i;
    return best;
}

Recording runProcessor (const LtcSignal& signal, int blockSize, int64_t delay = 0,
                        const std::function<void (PluginProjectAudioProcessor&, int64_t)>& beforeBlock = {},
                        double freewheelSeconds = PluginProjectAudioProcessor::defaultFreewheelSeconds)
{
    PluginProjectAudioProcessor processor;
    processor.setMtcOutputDelaySamples (delay);
    processor.setFreewheelSeconds (freewheelSeconds);
    Harness h (processor);
    h.prepare (signal.sampleRate, blockSize);
    h.run (signal.samples, fixedBlocks (blockSize), [&] (int64_t start) { if (beforeBlock) beforeBlock (processor, start); });
    return h.recording;
}

// What a receiver makes of a quarter-frame stream, held against the signal's truth.
struct StreamCheck
{
    std::vector<int64_t> offsets;        // piece 0 + delay - first sample of the named frame
    std::vector<size_t> namedFrames;     // index into the signal's frames
    std::vector<double> gapDeviations;   // every quarter-frame gap minus the true spacing
    size_t sequencesPastTheEnd = 0;      // named frames after the code stopped
    size_t misnamed = 0;                 // naming another frame than the one beginning at piece 0
    size_t wrongRateCode = 0;
    ReceiverResult received;
};

StreamCheck checkStream (const LtcSignal& signal, const std::vector<MidiEvent>& midi, int64_t delay,
                         double trueSpacing, int rateCode)
{
    StreamCheck c;
    c.received = receiveQuarterFrames (midi);
    const auto& lastFrame = signal.frames.back();
    const int64_t codeEnd = lastFrame.lastSample - (lastFrame.lastSample - lastFrame.firstSample) / 2;
    for (const auto& seq : c.received.sequences)
    {
        const int64_t at = seq.pieceSamples[0] + delay;
        if (at > codeEnd)
        {
            ++c.sequencesPastTheEnd;
            continue;
        }
        const size_t named = frameStartingNear (signal, at);
        if (signal.frames[named].time != seq.time)
            ++c.misnamed;
        if (seq.rateCode != rateCode)
            ++c.wrongRateCode;
        c.namedFrames.push_back (named);
        c.offsets.push_back (at - signal.frames[named].firstSample);
    }
    const auto& qf = c.received.quarterFrameSamples;
    for (size_t i = 1; i < qf.size(); ++i)
        c.gapDeviations.push_back ((double) (qf[i] - qf[i - 1]) - trueSpacing);
    return c;
}

int64_t spread (const std::vector<int64_t>& v) { return *std::max_element (v.begin(), v.end()) - *std::min_element (v.begin(), v.end()); }
double worst (const std::vector<double>& v)
{
    double w = 0.0;
    for (double x : v)
        w = std::max (w, std::abs (x));
    return w;
}
} // namespace

TEST (MtcMessages, Bytes)
{
    struct MessageCase
    {
        Timecode time;
        int rateCode;
        std::vector<uint8_t> fullFrame;
        std::vector<uint8_t> quarterFrames;
    };
    const MessageCase cases[] = {
        { { 1, 2, 3, 4 }, 1, { 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7 },
          { 0x04, 0x10, 0x23, 0x30, 0x42, 0x50, 0x61, 0x72 } },
        { { 1, 2, 3, 4 }, 2, { 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x41, 0x02, 0x03, 0x04, 0xF7 },
          { 0x04, 0x10, 0x23, 0x30, 0x42, 0x50, 0x61, 0x74 } },
        { { 23, 59, 59, 29 }, 3, { 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x77, 0x3B, 0x3B, 0x1D, 0xF7 },
          { 0x0D, 0x11, 0x2B, 0x33, 0x4B, 0x53, 0x67, 0x77 } },
        { { 0, 0, 0, 0 }, 0, { 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF7 },
          { 0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.time.toString() + " rate " + std::to_string (c.rateCode));
        EXPECT_EQ (fullFrameBytes (c.time, c.rateCode), c.fullFrame);
        EXPECT_EQ (quarterFrameBytes (c.time, c.rateCode), c.quarterFrames);
    }
}

//==============================================================================
// Naming: the frame k after the last one, in the direction of play, counted as labels.
TEST (MtcTimeline, NamesFramesAhead)
{
    struct NamingCase
    {
        Timecode last;
        bool dropFrame, reverse;
        int fps, ahead;
        Timecode expected;
    };
    const NamingCase cases[] = {
        { { 1, 2, 3, 4 }, false, false, 25, 1, { 1, 2, 3, 5 } },
        { { 1, 2, 3, 4 }, false, false, 25, 2, { 1, 2, 3, 6 } },
        { { 0, 0, 59, 24 }, false, false, 25, 1, { 0, 1, 0, 0 } },
        { { 0, 0, 0, 23 }, false, false, 24, 1, { 0, 0, 1, 0 } },
        { { 0, 0, 0, 29 }, false, false, 30, 3, { 0, 0, 1, 2 } },
        { { 1, 2, 3, 4 }, false, true, 25, 1, { 1, 2, 3, 3 } },
        { { 1, 2, 3, 0 }, false, true, 25, 2, { 1, 2, 2, 23 } },
        // Midnight, both ways.
        { { 23, 59, 59, 24 }, false, false, 25, 1, { 0, 0, 0, 0 } },
        { { 23, 59, 59, 29 }, true, false, 30, 2, { 0, 0, 0, 1 } },
        { { 0, 0, 0, 0 }, false, true, 25, 1, { 23, 59, 59, 24 } },
        { { 0, 0, 0, 1 }, true, true, 30, 2, { 23, 59, 59, 29 } },
        // The drop-frame minute: frames 00 and 01 are skipped, except every tenth minute.
        { { 0, 0, 59, 29 }, true, false, 30, 1, { 0, 1, 0, 2 } },
        { { 0, 0, 59, 28 }, true, false, 30, 2, { 0, 1, 0, 2 } },
        { { 0, 1, 0, 2 }, true, true, 30, 1, { 0, 0, 59, 29 } },
        { { 0, 9, 59, 29 }, true, false, 30, 1, { 0, 10, 0, 0 } },
        { { 0, 10, 0, 0 }, true, true, 30, 1, { 0, 9, 59, 29 } },
        { { 10, 59, 59, 29 }, true, false, 30, 1, { 11, 0, 0, 0 } },
        // Far ahead: a freewheel of seconds.
        { { 0, 0, 58, 20 }, false, false, 25, 80, { 0, 1, 2, 0 } },
        { { 0, 1, 0, 2 }, true, false, 30, 1798, { 0, 2, 0, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.last.toString() + (c.dropFrame ? " df" : "") + (c.reverse ? " reverse" : "") + " +" + std::to_string (c.ahead));
        auto last = c.last;
        last.dropFrame = c.dropFrame;
        const auto label = FrameCount::labelOf (last, c.fps, c.dropFrame);
        ASSERT_GE (label, 0);
        EXPECT_EQ (FrameCount::timecodeOf (label, c.fps, c.dropFrame), last);

        MtcTimeline timeline;
        timeline.start (label, 1000, c.reverse ? -1 : 1, c.fps, c.dropFrame, 1920.0);
        auto expected = c.expected;
        expected.dropFrame = c.dropFrame;   // the numbering carries on
        EXPECT_EQ (timeline.timecodeAfter (c.ahead), expected);
        EXPECT_EQ (FrameCount::distance (label, timeline.labelAfter (c.ahead), c.fps, c.dropFrame), c.reverse ? -c.ahead : c.ahead);
    }
}

// Timecodes a rate does not have get no label.
TEST (MtcTimeline, RefusesTimecodesTheRateHasNot)
{
    struct Case { Timecode time; int fps; bool dropFrame; };
    const Case cases[] = {
        { { 0, 0, 0, 24 }, 24, false },
        { { 0, 0, 0, 25 }, 25, false },
        { { 0, 1, 0, 0 }, 30, true },
        { { 0, 1, 0, 1 }, 30, true },
        { { 24, 0, 0, 0 }, 25, false },
        { { 0, 60, 0, 0 }, 25, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FrameCount::labelOf (c.time, c.fps, c.dropFrame), -1) << c.time.toString() << " at " << c.fps;
    EXPECT_EQ (FrameCount::labelOf ({ 0, 10, 0, 0 }, 30, true), 17982);
}

// Pacing: the line through the ends of consecutive frames, and when it starts again.
TEST (MtcTimeline, MeasuresFrameLengthAndRestarts)
{
    struct PaceCase
    {
        const char* name;
        double length;    // true samples per frame
        int jitter;       // +- samples on each reported end
        int breakAt;      // frame at which the code breaks (-1: never)
        enum { none, restart, lostFrame } kind;
        int expectedInRing;
        double expectedLength;
    };
    const PaceCase cases[] = {
        { "nominal25", 1920.0, 0, -1, PaceCase::none, 16, 1920.0 },
        { "drop29_97", 1601.6, 1, -1, PaceCase::none, 16, 1601.6 },
        { "fast5pc", 1920.0 / 1.05, 1, -1, PaceCase::none, 16, 1920.0 / 1.05 },
        { "slow5pc", 1920.0 * 1.05, 1, -1, PaceCase::none, 16, 1920.0 * 1.05 },
        // A new ring after a gap keeps the measured length until it can measure again.
        { "restartKeepsLength", 1920.0 * 1.05, 0, 18, PaceCase::restart, 2, 1920.0 * 1.05 },
        { "oneFrameLost", 1920.0, 0, 18, PaceCase::lostFrame, 16, 1920.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MtcTimeline timeline;
        int64_t label = 90000;
        double position = 5000.0;
        timeline.start (label, (int64_t) position, 1, 25, false, 1920.0);

        for (int i = 1; i < 20; ++i)
        {
            int advance = 1;
            bool keepLine = true;
            if (i == c.breakAt && c.kind == PaceCase::lostFrame)
                advance = 2;
            if (i == c.breakAt && c.kind == PaceCase::restart)
                keepLine = false;
            position += advance * c.length;
            label += advance;
            const int noise = c.jitter * ((i * 7) % 3 - 1);
            timeline.add (label, (int64_t) std::llround (position) + noise, advance, keepLine, keepLine ? 1920.0 : timeline.frameLength());
        }

        EXPECT_EQ (timeline.framesInRing(), c.expectedInRing);
        EXPECT_NEAR (timeline.frameLength(), c.expectedLength, 0.1);
        EXPECT_NEAR (timeline.frameStart (1), position + 1.0, 2.0);
    }
}

//==============================================================================
// Full frames: one message per decoded frame from the second on (the first two frames
// in a row that agree start the output), naming the frame that begins right after it
// (less the output delay) and placed there, with the rate learnt from those two frames.
TEST (MtcFullFrame, NamesTheFrameBeginningAtItsSample)
{
    LtcSignalOptions o;
    o.start = { 1, 2, 2, 20 };
    o.numFrames = 40;
    const auto signal = makeLtc (o);

    for (int64_t delay : { (int64_t) 0, (int64_t) 700, (int64_t) 2048 })
        for (int blockSize : { 64, 256, 1024, 2048 })
        {
            SCOPED_TRACE ("delay " + std::to_string (delay) + " block " + std::to_string (blockSize));
            const auto rec = runProcessor (signal, blockSize, delay, [] (auto& p, int64_t) { p.sendFullFrameMtc = true; });

            // Every decoded frame after the first gives one message, except those whose
            // message would fall after the end of the input.
            std::vector<MidiEvent> full;
            for (const auto& e : rec.midi)
            {
                ASSERT_EQ (e.bytes[0], 0xF0);
                full.push_back (e);
            }
            ASSERT_GE (full.size() + (size_t) (delay / 1920 + 3), rec.frames.size());
            ASSERT_LT (full.size(), rec.frames.size());

            for (size_t i = 0; i < full.size(); ++i)
            {
                const auto& f = rec.frames[i + 1];
                if (full[i].sample + delay > signal.frames.back().lastSample)
                    continue;   // the frame after the last one: the code stops there
                const size_t named = frameStartingNear (signal, full[i].sample + delay);
                EXPECT_EQ (fullFrameTime (full[i].bytes), signal.frames[named].time) << "message " << i;
                EXPECT_NEAR ((double) (full[i].sample + delay - signal.frames[named].firstSample), 0.0, 3.0) << "message " << i;
                EXPECT_GT (full[i].sample, f.endSample);   // never before the frame that tells it ended
                EXPECT_EQ (full[i].bytes[5] >> 5, 1);
            }
            if (delay == 0)
            {
                EXPECT_TRUE (std::any_of (full.begin(), full.end(), [] (const MidiEvent& e)
                                          { return e.bytes == std::vector<uint8_t> { 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x05, 0xF7 }; }));
            }
        }
}

//==============================================================================
struct StreamCase
{
    Rate rate;
    double sampleRate;
};

static std::string streamCaseName (const ::testing::TestParamInfo<StreamCase>& info)
{
    return std::string ("fps") + rateName (info.param.rate) + "_" + std::to_string ((int) info.param.sampleRate);
}

class QuarterFrameStream : public ::testing::TestWithParam<StreamCase>
{
protected:
    static constexpr int seconds = 8;

    void SetUp() override
    {
        LtcSignalOptions o;
        o.rate = GetParam().rate;
        o.sampleRate = GetParam().sampleRate;
        o.start = { 0, 59, 58, 3 };
        o.numFrames = (int) (framesPerSecond (o.rate) * seconds);
        signal = makeLtc (o);
        appendSilence (signal, (int64_t) o.sampleRate);   // the code stops
    }

    double spacing() const { return GetParam().sampleRate / framesPerSecond (GetParam().rate) / 4.0; }

    LtcSignal signal;
};

// What a receiver assembles: each sequence names the frame that begins at its piece 0
// (plus the output delay), always with the same small offset; the stream has no gap
// or pause, sequences included; each sequence names the frame two after the one
// before; nothing before the rate is known, and (freewheel off) at most one sequence
// after the code stops.
TEST_P (QuarterFrameStream, NamesTheFrameBeginningAtPieceZero)
{
    const double ms = GetParam().sampleRate / 1000.0;
    for (int64_t delay : { (int64_t) 0, (int64_t) 2048 })
        for (int blockSize : { 64, 256, 1024, 2048 })
        {
            SCOPED_TRACE ("delay " + std::to_string (delay) + " block " + std::to_string (blockSize));
            const auto rec = runProcessor (signal, blockSize, delay, {}, 0.0);
            const auto c = checkStream (signal, rec.midi, delay, spacing(), mtcRateCode (GetParam().rate));

            EXPECT_TRUE (c.received.faults.empty()) << c.received.faults.front();
            ASSERT_GT (c.namedFrames.size(), 20u);
            EXPECT_EQ (c.misnamed, 0u);
            EXPECT_EQ (c.wrongRateCode, 0u);
            for (auto offset : c.offsets)
                EXPECT_LE (std::abs ((double) offset), ms);
            EXPECT_LE (spread (c.offsets), 8);
            EXPECT_LE (worst (c.gapDeviations), 2.0);
            for (size_t i = 1; i < c.namedFrames.size(); ++i)
                EXPECT_EQ (c.namedFrames[i], c.namedFrames[i - 1] + 2) << "sequence " << i;

            // Paced at the code's real rate (29.97 for drop-frame code).
            const auto& seqs = c.received.sequences;
            const double span = (double) (seqs.back().pieceSamples[0] - seqs.front().pieceSamples[0]) / GetParam().sampleRate;
            EXPECT_NEAR (8.0 * (double) (seqs.size() - 1) / span / (4.0 * framesPerSecond (GetParam().rate)), 1.0, 0.0002);

            const auto firstKnown = std::find_if (rec.frames.begin(), rec.frames.end(), [] (const auto& f) { return f.detectedFps > 0; });
            ASSERT_NE (firstKnown, rec.frames.end());
            EXPECT_GT (c.received.quarterFrameSamples.front(), firstKnown->endSample);
            EXPECT_EQ (c.received.quarterFrameSamples.size() % 8, 0u);
            EXPECT_LE (c.sequencesPastTheEnd, (size_t) (delay > 0 ? 2 : 1));
        }
}

// The stream does not depend on how the audio is cut into blocks.
TEST_P (QuarterFrameStream, IdenticalAtEveryBlockSize)
{
    const auto expected = runProcessor (signal, 512).midi;
    ASSERT_FALSE (expected.empty());

    auto same = [&] (const std::vector<MidiEvent>& m)
    {
        if (m.size() != expected.size())
            return ::testing::AssertionFailure() << m.size() << " messages instead of " << expected.size();
        for (size_t i = 0; i < m.size(); ++i)
            if (m[i].sample != expected[i].sample || m[i].bytes != expected[i].bytes)
                return ::testing::AssertionFailure() << "message " << i << " at " << m[i].sample << " instead of " << expected[i].sample;
        return ::testing::AssertionSuccess();
    };

    for (int blockSize : { 32, 64, 256, 1024, 2048, 4096 })
        EXPECT_TRUE (same (runProcessor (signal, blockSize).midi)) << "block " << blockSize;
    for (unsigned seed : { 1u, 2u })
    {
        PluginProjectAudioProcessor processor;
        Harness h (processor);
        h.prepare (signal.sampleRate, 3000);
        h.run (signal.samples, randomBlocks (1, 3000, seed));
        EXPECT_TRUE (same (h.recording.midi)) << "random blocks, seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndSampleRates, QuarterFrameStream,
                          ::testing::Values (StreamCase { Rate::fps24, 48000.0 }, StreamCase { Rate::fps25, 48000.0 },
                                             StreamCase { Rate::fps30, 48000.0 }, StreamCase { Rate::fps30df, 48000.0 },
                                             StreamCase { Rate::fps25, 44100.0 }, StreamCase { Rate::fps30df, 44100.0 },
                                             StreamCase { Rate::fps30df, 96000.0 }),
                          streamCaseName);

//==============================================================================
// Code played off speed, backwards, or with a jump: the quarter frames follow it.
TEST (QuarterFrameStream, FollowsSpeedDirectionAndJumps)
{
    struct Case
    {
        const char* name;
        double encoderRate;     // the code is made for this rate and played at 48 kHz
        bool reverse;
        bool jump;
        size_t maxMisnamed;     // a sequence set up before a jump or a turn names the old timeline
        bool dropout = false;   // a second of the tape muted while it rolls on
        // 25 fps code 5 % slow has the length of 24 fps code: until a frame numbered 24
        // shows otherwise, the first second's sequences carry the 24 fps rate code, the
        // one set up before that frame came names the next second's frame 00, and the
        // stream starts again (a full frame) at 25.
        size_t maxWrongRateCode = 0;
    };
    const Case cases[] = {
        { "slow5pc", 48000.0 * 1.05, false, false, 1, false, 13 },
        { "fast5pc", 48000.0 / 1.05, false, false, 0 },
        { "reverse", 48000.0, true, false, 1 },
        { "jump", 48000.0, false, true, 1 },
        { "dropout", 48000.0, false, false, 0, true },
    };

    for (const auto& c : cases)
        for (int blockSize : { 256, 2048 })
        {
            SCOPED_TRACE (std::string (c.name) + " block " + std::to_string (blockSize));
            LtcSignalOptions o;
            o.sampleRate = c.encoderRate;
            o.start = { 10, 0, 0, 0 };
            o.numFrames = 25 * 6;
            auto signal = makeLtc (o);
            signal.sampleRate = 48000.0;
            if (c.reverse)
            {
                // Forwards first, so the rate is known, then a later stretch backwards.
                o.start = { 12, 0, 0, 0 };
                signal = joined (signal, reversed (makeLtc (o)));
            }
            if (c.dropout)
                std::fill (signal.samples.begin() + signal.frames[75].firstSample,
                           signal.samples.begin() + signal.frames[100].firstSample, 0.0f);
            if (c.jump)
            {
                o.start = { 3, 30, 0, 10 };
                signal = joined (signal, makeLtc (o));
            }

            const auto rec = runProcessor (signal, blockSize);
            const double frameLength = c.encoderRate / 25.0;
            const auto check = checkStream (signal, rec.midi, 0, frameLength / 4.0, 1);

            ASSERT_GT (check.namedFrames.size(), 30u);
            EXPECT_LE (check.misnamed, c.maxMisnamed);
            EXPECT_LE (check.wrongRateCode, c.maxWrongRateCode);
            size_t far = 0, irregular = 0, notTwoOn = 0;
            for (auto offset : check.offsets)
                far += std::abs ((double) offset) > 48.0;
            for (double g : check.gapDeviations)
                irregular += std::abs (g) > 2.0;
            for (size_t i = 1; i < check.namedFrames.size(); ++i)
                notTwoOn += check.namedFrames[i] != check.namedFrames[i - 1] + 2;

            // A change of direction, a jump or a dropout restarts the stream once, and so does
            // the rate learnt anew when 5 % slow code shows its frame 24; steady code never.
            const size_t breaks = (c.reverse || c.jump || c.dropout || c.maxWrongRateCode > 0) ? 1 : 0;
            EXPECT_LE (far, breaks);
            EXPECT_LE (irregular, 2 * breaks);
            EXPECT_LE (notTwoOn, breaks);
        }
}

// Switching to full frames drops the running sequence; switching back starts a fresh
// one at the next frame, naming that frame, never the sequence that was cut off.
TEST (QuarterFrameModes, SwitchingBackStartsAFreshSequence)
{
    LtcSignalOptions o;
    o.start = { 0, 0, 0, 20 };
    o.numFrames = 150;
    const auto signal = makeLtc (o);

    for (int blockSize : { 64, 256, 1024 })
        for (int64_t switchToFull : { (int64_t) 1920 * 60 + 500, (int64_t) 1920 * 61 + 1300 })
        {
            SCOPED_TRACE ("block " + std::to_string (blockSize) + " switch at " + std::to_string (switchToFull));
            const int64_t switchBack = switchToFull + 1920 * 20 + 777;
            int64_t fullFrom = -1, quarterFrom = -1;
            const auto rec = runProcessor (signal, blockSize, 0, [&] (auto& p, int64_t start)
            {
                const bool full = start >= switchToFull && start < switchBack;
                if (full && fullFrom < 0)
                    fullFrom = start;
                if (! full && start >= switchBack && quarterFrom < 0)
                    quarterFrom = start;
                p.sendFullFrameMtc = full;
            });

            std::vector<MidiEvent> quarter, full;
            for (const auto& e : rec.midi)
                (e.bytes[0] == 0xF1 ? quarter : full).push_back (e);
            for (const auto& e : quarter)
                EXPECT_TRUE (e.sample < fullFrom || e.sample >= quarterFrom) << e.sample;
            // Full frames only in full-frame mode, besides the one that starts the output.
            ASSERT_FALSE (full.empty());
            EXPECT_LT (full.front().sample, 1920 * 4);
            for (size_t i = 1; i < full.size(); ++i)
                EXPECT_TRUE (full[i].sample >= fullFrom && full[i].sample < quarterFrom) << full[i].sample;
            EXPECT_GT (full.size(), 10u);

            // After the switch back: piece 0 first, within a frame, and every sequence
            // names the frame beginning at its piece 0.
            std::vector<MidiEvent> after;
            std::copy_if (quarter.begin(), quarter.end(), std::back_inserter (after), [&] (const auto& e) { return e.sample >= quarterFrom; });
            ASSERT_GT (after.size(), 16u);
            EXPECT_EQ (after.front().bytes[1] >> 4, 0);
            EXPECT_LT (after.front().sample, quarterFrom + 1920);
            const auto c = checkStream (signal, after, 0, 480.0, 1);
            EXPECT_TRUE (c.received.faults.empty());
            EXPECT_EQ (c.misnamed, 0u);
            for (auto offset : c.offsets)
                EXPECT_LE (std::abs ((double) offset), 48.0);
            EXPECT_LE (worst (c.gapDeviations), 2.0);
        }
}
