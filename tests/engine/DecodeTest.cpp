// LTC reading: frame handling, rate detection, rate codes, long blocks, rate changes.

#include "LtcSignal.h"
#include "MtcReceiver.h"
#include "ProcessorHarness.h"
#include "CaseName.h"

#include <gtest/gtest.h>

using namespace testsignals;
using namespace testharness;

namespace
{
// Frame count from 00:00:00:00 for non-drop code, for comparing positions.
int64_t frameIndex (const Timecode& t, int fps)
{
    return (((int64_t) t.hours * 60 + t.minutes) * 60 + t.seconds) * fps + t.frames;
}

struct Decoder
{
    PluginProjectAudioProcessor processor;
    Harness harness { processor };

    void run (const LtcSignal& s, int blockSize)
    {
        harness.prepare (s.sampleRate, blockSize);
        harness.run (s.samples, fixedBlocks (blockSize));
    }
};
} // namespace

TEST (Decode, SilenceChangesNothing)
{
    Decoder d;
    d.harness.prepare (48000.0, 512);
    d.harness.run (std::vector<float> (96000, 0.0f), fixedBlocks (512));

    EXPECT_TRUE (d.harness.recording.frames.empty());
    EXPECT_TRUE (d.harness.recording.midi.empty());
    EXPECT_EQ (d.processor.tcFrames.load(), 0);
    EXPECT_EQ (d.processor.detectedFps.load(), 0);
    EXPECT_EQ (d.processor.mtcRateCode.load(), 0);
    EXPECT_LT (d.processor.getLastFrameLevel(), -72.0);
}

struct RateCase
{
    Rate rate;
    int expectedFps;
    int expectedCode;
};

class RateDetection : public ::testing::TestWithParam<RateCase> {};

// Code starting at 00:00:10:05: the rate is known from the second frame on, from the
// frame length (and the drop-frame flag), long before the frame number wraps, and it
// stays; drop-frame code carries rate code 2 on every frame because of its flag.
TEST_P (RateDetection, RecognisedFromTheSecondFrame)
{
    const auto c = GetParam();
    LtcSignalOptions o;
    o.rate = c.rate;
    o.start = { 0, 0, 10, 5 };
    o.numFrames = 2 * c.expectedFps;
    const auto signal = makeLtc (o);

    Decoder d;
    d.run (signal, 256);
    const auto& frames = d.harness.recording.frames;
    ASSERT_GE (frames.size(), signal.frames.size() - 1);

    for (size_t i = 0; i < frames.size(); ++i)
    {
        ASSERT_EQ (frames[i].time, signal.frames[i].time) << "frame " << i;
        EXPECT_NEAR ((double) frames[i].endSample, (double) signal.frames[i].lastSample, 2.0);
        EXPECT_EQ (frames[i].detectedFps, i >= 1 ? c.expectedFps : 0) << frames[i].time.toString();
        if (c.rate == Rate::fps30df)
            EXPECT_EQ (frames[i].mtcRateCode, 2);
        else
            EXPECT_EQ (frames[i].mtcRateCode, i >= 1 ? c.expectedCode : 0);
    }
    EXPECT_EQ (d.processor.detectedFps.load(), c.expectedFps);
    EXPECT_EQ (d.processor.mtcRateCode.load(), c.expectedCode);
}

INSTANTIATE_TEST_SUITE_P (Rates, RateDetection,
                          ::testing::Values (RateCase { Rate::fps24, 24, 0 }, RateCase { Rate::fps25, 25, 1 },
                                             RateCase { Rate::fps30, 30, 3 }, RateCase { Rate::fps30df, 30, 2 }),
                          [] (const auto& testInfo) { return std::string ("fps") + rateName (testInfo.param.rate); });

// Backwards the frames are read as they come, and the rate is learnt as well as
// forwards: from the frame length, not from a wrap of the frame number.
TEST (Decode, ReversePlayFollowsFramesAndTheRate)
{
    struct Case { Rate rate; int fps, code; };
    for (const auto& c : { Case { Rate::fps25, 25, 1 }, Case { Rate::fps24, 24, 0 }, Case { Rate::fps30, 30, 3 } })
    {
        SCOPED_TRACE (rateName (c.rate));
        LtcSignalOptions o;
        o.rate = c.rate;
        o.start = { 0, 0, 10, 5 };
        o.numFrames = 60;
        const auto signal = reversed (makeLtc (o));

        Decoder d;
        d.run (signal, 512);
        const auto& frames = d.harness.recording.frames;
        ASSERT_GE (frames.size(), 50u);

        for (size_t i = 0; i < frames.size(); ++i)
        {
            EXPECT_TRUE (frames[i].reverse);
            EXPECT_EQ (frames[i].time, signal.frames[i].time) << "frame " << i;
        }
        EXPECT_EQ (d.processor.detectedFps.load(), c.fps);
        EXPECT_EQ (d.processor.mtcRateCode.load(), c.code);
    }
}

// Every frame the decoder completes is handled once, in order, whatever the block
// size: with blocks of several frames each block handles all of them, each with where
// it began and ended and its user bits.
TEST (Decode, EveryFrameHandledOnceAtAnyBlockSize)
{
    LtcSignalOptions o;
    o.start = { 1, 59, 58, 0 };
    o.numFrames = 150;
    auto userBitsOf = [] (int i) { return (uint32_t) i * 0x01010101u ^ 0x8421u; };
    o.damage = [&] (int i, LTCFrame& f) {
        const auto bits = userBitsOf (i);
        f.user1 = bits & 15, f.user2 = bits >> 4 & 15, f.user3 = bits >> 8 & 15, f.user4 = bits >> 12 & 15;
        f.user5 = bits >> 16 & 15, f.user6 = bits >> 20 & 15, f.user7 = bits >> 24 & 15, f.user8 = bits >> 28 & 15;
    };
    const auto signal = makeLtc (o);

    for (int blockSize : { 1, 64, 1000, 4096, 16384 })
    {
        SCOPED_TRACE (blockSize);
        Decoder d;
        d.run (signal, blockSize);
        const auto& frames = d.harness.recording.frames;
        ASSERT_GE (frames.size(), signal.frames.size() - 1);
        ASSERT_LE (frames.size(), signal.frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
        {
            ASSERT_EQ (frames[i].time, signal.frames[i].time) << "frame " << i;
            ASSERT_NEAR ((double) frames[i].endSample, (double) signal.frames[i].lastSample, 2.0) << "frame " << i;
            // The first frame begins with the signal, where the decoder sees no edge.
            if (i > 0)
            {
                ASSERT_NEAR ((double) frames[i].startSample, (double) signal.frames[i].firstSample, 2.0) << "frame " << i;
            }
            ASSERT_EQ (frames[i].userBits, userBitsOf ((int) i)) << "frame " << i;
        }
        const auto& last = frames.back();
        EXPECT_EQ (d.processor.tcFrames.load(), last.time.frames);
        EXPECT_EQ (d.processor.tcSeconds.load(), last.time.seconds);
        EXPECT_DOUBLE_EQ (d.processor.getLastFrameLevel(), last.level);
    }
}

// 30 fps code at 44.1 kHz in 2048-sample blocks (1470 samples a frame): after each
// block the displayed timecode is the last frame that ended in it, for a whole minute.
TEST (Decode, LongBlocksKeepTheDisplayWithTheSignal)
{
    LtcSignalOptions o;
    o.rate = Rate::fps30;
    o.sampleRate = 44100.0;
    o.numFrames = 30 * 60;
    const auto signal = makeLtc (o);

    Decoder d;
    d.run (signal, 2048);

    size_t next = 0;
    int64_t worstLag = 0;
    for (const auto& block : d.harness.recording.blocks)
    {
        while (next < signal.frames.size() && signal.frames[next].lastSample + 1 < block.endSample)
            ++next;
        if (next == 0)
            continue;
        const auto expected = frameIndex (signal.frames[next - 1].time, 30);
        const auto shown = frameIndex (block.shown, 30);
        worstLag = std::max (worstLag, expected - shown);
        ASSERT_LE (expected - shown, 1) << "block ending " << block.endSample;
    }
    EXPECT_LE (worstLag, 1);
    EXPECT_EQ (d.harness.recording.frames.size(), signal.frames.size() - 1);
}

// Level of the decoded frame: libltc's envelope measure, near full scale for a
// full-scale square wave, about 20 dB lower for a signal 20 dB lower.
TEST (Decode, LevelFollowsTheSignal)
{
    struct LevelCase { float peak; double low, high; };
    for (const auto c : { LevelCase { 1.0f, -1.5, 0.0 }, LevelCase { 0.1f, -21.5, -19.0 } })
    {
        LtcSignalOptions o;
        o.peak = c.peak;
        Decoder d;
        d.run (makeLtc (o), 512);
        ASSERT_FALSE (d.harness.recording.frames.empty());
        EXPECT_GE (d.processor.getLastFrameLevel(), c.low) << c.peak;
        EXPECT_LE (d.processor.getLastFrameLevel(), c.high) << c.peak;
    }
}

// Inputs 1 and 2 are summed: the code split across both channels decodes like the
// whole code on one, and out-of-range sums are limited instead of wrapping round.
TEST (Decode, InputsAreSummedAndLimited)
{
    LtcSignalOptions o;
    o.peak = 0.9f;
    const auto signal = makeLtc (o);

    Decoder d;
    d.harness.prepare (48000.0, 512);
    d.harness.run (signal.samples, fixedBlocks (512), {}, &signal.samples);   // both channels: peak 1.8
    const auto& frames = d.harness.recording.frames;
    ASSERT_EQ (frames.size(), signal.frames.size() - 1);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ (frames[i].time, signal.frames[i].time);
}

// A new sample rate re-creates the decoder for it; what was decoded before carries over.
TEST (Decode, SampleRateChangeRecreatesTheDecoder)
{
    LtcSignalOptions o;
    o.start = { 0, 0, 0, 20 };
    o.numFrames = 25;
    const auto at48 = makeLtc (o);
    o.sampleRate = 96000.0;
    o.start = { 0, 0, 1, 20 };
    const auto at96 = makeLtc (o);

    Decoder d;
    d.run (at48, 512);
    EXPECT_EQ (d.processor.detectedFps.load(), 25);
    const auto handledAt48 = d.harness.recording.frames.size();

    d.run (at96, 512);
    const auto& frames = d.harness.recording.frames;
    ASSERT_GE (frames.size() - handledAt48, at96.frames.size() - 2);
    EXPECT_EQ (frames.back().time, at96.frames[at96.frames.size() - 2].time);
    EXPECT_EQ (d.processor.detectedFps.load(), 25);
}

TEST (Decode, NoDecoderBeforePrepareIsHarmless)
{
    PluginProjectAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (processor.tcFrames.load(), 0);
}

// A frame damaged on its way can end in a valid sync word with time digits no timecode
// has. It is not shown, not sent as MTC and does not count for the rate: frame 24 of a
// 25 fps second followed by a damaged "frame 44" and then frame 0 still reads 25 fps.
namespace
{
struct Damage
{
    const char* name;
    void (*apply) (LTCFrame&);
};

const Damage damages[] = {
    { "FrameUnits14", [] (LTCFrame& f) { f.frame_units = 14; } },
    { "Frame44", [] (LTCFrame& f) { f.frame_tens = 3; f.frame_units = 14; } },
    { "Frame30", [] (LTCFrame& f) { f.frame_tens = 3; f.frame_units = 0; } },
    { "Seconds60", [] (LTCFrame& f) { f.secs_tens = 6; f.secs_units = 0; } },
    { "MinutesTens7", [] (LTCFrame& f) { f.mins_tens = 7; } },
    { "Hours24", [] (LTCFrame& f) { f.hours_tens = 2; f.hours_units = 4; } },
    { "HoursUnits15", [] (LTCFrame& f) { f.hours_units = 15; } },
};

class DamagedFrame : public ::testing::TestWithParam<Damage> {};
} // namespace

TEST_P (DamagedFrame, IsIgnored)
{
    LtcSignalOptions o;
    o.rate = Rate::fps25;
    o.start = { 1, 2, 3, 0 };
    o.numFrames = 25 * 3;
    constexpr int damagedIndex = 25 + 24;   // the last frame of the second second
    o.damage = [] (int i, LTCFrame& f) { if (i == damagedIndex) GetParam().apply (f); };
    const auto signal = makeLtc (o);

    Decoder d;
    d.harness.prepare (48000.0, 256);
    d.harness.run (signal.samples, fixedBlocks (256), [&] (int64_t)
    {
        const int h = d.processor.tcHours, m = d.processor.tcMinutes, s = d.processor.tcSeconds, f = d.processor.tcFrames;
        EXPECT_TRUE (h <= 23 && m <= 59 && s <= 59 && f <= 29) << h << ":" << m << ":" << s << ":" << f;
    });

    const auto& frames = d.harness.recording.frames;
    ASSERT_FALSE (frames.empty());
    for (const auto& f : frames)
        EXPECT_NE (f.time, signal.frames[damagedIndex].time) << "the damaged frame was taken for its undamaged time";
    EXPECT_EQ (frames.size(), signal.frames.size() - 2);   // the damaged frame and the last one (reported late)
    EXPECT_EQ (d.processor.detectedFps.load(), 25);
    for (const auto& f : frames)
        EXPECT_TRUE (f.detectedFps == 0 || f.detectedFps == 25) << f.detectedFps;

    // Every quarter-frame sequence carries a 25 fps time: the damaged digits reach no
    // receiver either.
    const auto received = receiveQuarterFrames (d.harness.recording.midi);
    EXPECT_TRUE (received.faults.empty()) << received.faults.front();
    ASSERT_FALSE (received.sequences.empty());
    for (const auto& q : received.sequences)
    {
        const auto& t = q.time;
        EXPECT_TRUE (t.hours <= 23 && t.minutes <= 59 && t.seconds <= 59 && t.frames < 25) << t.toString();
        EXPECT_EQ (q.rateCode, 1) << t.toString();
    }
}

INSTANTIATE_TEST_SUITE_P (Damages, DamagedFrame, ::testing::ValuesIn (damages),
                          testsupport::CaseName());
