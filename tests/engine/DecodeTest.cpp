// LTC reading: frame handling, rate detection, rate codes, long blocks, rate changes.

#include "LtcSignal.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace TestSignals;
using namespace TestHarness;

namespace
{
Timecode timeOf (const PluginProjectAudioProcessor::HandledFrame& f)
{
    return { f.hours, f.minutes, f.seconds, f.frames };
}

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

// Code starting at 00:00:10:05: the rate is unknown until the frame number wraps to
// 00:00:11:00, then reads the code's rate; drop-frame code carries rate code 2 on
// every frame because of its flag.
TEST_P (RateDetection, RecognisedOnFirstWrap)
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

    bool wrapped = false;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        ASSERT_EQ (timeOf (frames[i]), signal.frames[i].time) << "frame " << i;
        EXPECT_NEAR ((double) frames[i].endSample, (double) signal.frames[i].lastSample, 2.0);
        wrapped = wrapped || (frames[i].seconds == 11 && frames[i].frames == 0);

        EXPECT_EQ (frames[i].detectedFps, wrapped ? c.expectedFps : 0) << timeOf (frames[i]).text();
        if (c.rate == Rate::fps30df)
            EXPECT_EQ (frames[i].mtcRateCode, 2);
        else
            EXPECT_EQ (frames[i].mtcRateCode, wrapped ? c.expectedCode : 0);
    }
    EXPECT_TRUE (wrapped);
    EXPECT_EQ (d.processor.detectedFps.load(), c.expectedFps);
    EXPECT_EQ (d.processor.mtcRateCode.load(), c.expectedCode);
}

INSTANTIATE_TEST_SUITE_P (Rates, RateDetection,
                          ::testing::Values (RateCase { Rate::fps24, 24, 0 }, RateCase { Rate::fps25, 25, 1 },
                                             RateCase { Rate::fps30, 30, 3 }, RateCase { Rate::fps30df, 30, 2 }),
                          [] (const auto& info) { return std::string ("fps") + rateName (info.param.rate); });

TEST (Decode, ReversePlayFollowsFramesButNotTheRate)
{
    LtcSignalOptions o;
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
        EXPECT_EQ (timeOf (frames[i]), signal.frames[i].time) << "frame " << i;
    }
    EXPECT_EQ (d.processor.detectedFps.load(), 0);
}

// Every frame the decoder completes is handled once, in order, whatever the block
// size: with blocks of several frames each block handles all of them.
TEST (Decode, EveryFrameHandledOnceAtAnyBlockSize)
{
    LtcSignalOptions o;
    o.start = { 1, 59, 58, 0 };
    o.numFrames = 150;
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
            ASSERT_EQ (timeOf (frames[i]), signal.frames[i].time) << "frame " << i;
            ASSERT_NEAR ((double) frames[i].endSample, (double) signal.frames[i].lastSample, 2.0) << "frame " << i;
        }
        const auto& last = frames.back();
        EXPECT_EQ (d.processor.tcFrames.load(), last.frames);
        EXPECT_EQ (d.processor.tcSeconds.load(), last.seconds);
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
        const auto shown = frameIndex ({ block.hours, block.minutes, block.seconds, block.frames }, 30);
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
        EXPECT_EQ (timeOf (frames[i]), signal.frames[i].time);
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
    EXPECT_EQ (timeOf (frames.back()), at96.frames[at96.frames.size() - 2].time);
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

//==============================================================================
// LTC carries no checksum: a dropout or a damaged tape can deliver any field bits
// behind a valid sync word. Such a frame is not a timecode and must not reach the
// display, the rate detection, the observer or the MIDI output.
namespace
{
struct DamageCase
{
    const char* name;
    void (*damage) (LTCFrame&);
};

// 25 fps frames at 48 kHz from libltc's encoder, each made from its own frame bits.
std::vector<float> encodeFrames (const std::vector<LTCFrame>& frames)
{
    LTCEncoder* encoder = ltc_encoder_create (48000.0, 25.0, LTC_TV_625_50, 0);
    ltc_encoder_set_filter (encoder, 0);
    ltc_encoder_set_volume (encoder, -3.0);
    std::vector<float> samples;
    for (auto frame : frames)
    {
        ltc_encoder_set_frame (encoder, &frame);
        ltc_encoder_encode_frame (encoder);
        ltcsnd_sample_t* buf = nullptr;
        const int n = ltc_encoder_get_bufferptr (encoder, &buf, 1);
        for (int i = 0; i < n; ++i)
            samples.push_back (((float) buf[i] - 128.0f) / 127.0f);
    }
    ltc_encoder_free (encoder);
    return samples;
}

LTCFrame frameAt (Timecode t)
{
    LTCFrame frame;
    ltc_frame_reset (&frame);
    SMPTETimecode time {};
    time.hours = (unsigned char) t.hours;
    time.mins = (unsigned char) t.minutes;
    time.secs = (unsigned char) t.seconds;
    time.frame = (unsigned char) t.frames;
    ltc_time_to_frame (&frame, &time, LTC_TV_625_50, 0);
    return frame;
}

class DamagedFrame : public ::testing::TestWithParam<DamageCase> {};
} // namespace

TEST_P (DamagedFrame, IsIgnored)
{
    // 00:00:00:20 .. 00:00:01:03 with 00:00:00:23 damaged; the last frame is only
    // there so that the one before it is reported.
    const Timecode valid[] = { { 0, 0, 0, 20 }, { 0, 0, 0, 21 }, { 0, 0, 0, 22 }, { 0, 0, 0, 24 },
                               { 0, 0, 1, 0 },  { 0, 0, 1, 1 },  { 0, 0, 1, 2 } };
    std::vector<LTCFrame> frames;
    for (const auto& t : valid)
        frames.push_back (frameAt (t));
    auto damaged = frameAt ({ 0, 0, 0, 23 });
    GetParam().damage (damaged);
    frames.insert (frames.begin() + 3, damaged);
    frames.push_back (frameAt ({ 0, 0, 1, 3 }));

    Decoder d;
    d.harness.prepare (48000.0, 256);
    d.harness.run (encodeFrames (frames), fixedBlocks (256), [&] (int64_t) { d.processor.sendFullFrameMtc = true; });

    const auto& handled = d.harness.recording.frames;
    ASSERT_EQ (handled.size(), std::size (valid));
    for (size_t i = 0; i < handled.size(); ++i)
        EXPECT_EQ (timeOf (handled[i]), valid[i]) << "frame " << i;

    // The display only ever showed valid frames, and the rate was still found at the wrap.
    for (const auto& block : d.harness.recording.blocks)
    {
        EXPECT_LE (block.hours, 23);
        EXPECT_LE (block.minutes, 59);
        EXPECT_LE (block.seconds, 59);
        EXPECT_LE (block.frames, 29);
    }
    EXPECT_EQ (d.processor.detectedFps.load(), 25);

    // One full-frame message per valid frame, each carrying it.
    const auto& midi = d.harness.recording.midi;
    ASSERT_EQ (midi.size(), std::size (valid));
    for (size_t i = 0; i < midi.size(); ++i)
    {
        ASSERT_EQ (midi[i].bytes.size(), 10u);
        EXPECT_EQ ((Timecode { midi[i].bytes[5] & 0x1F, midi[i].bytes[6], midi[i].bytes[7], midi[i].bytes[8] }), valid[i]);
    }
}

INSTANTIATE_TEST_SUITE_P (Fields, DamagedFrame,
                          ::testing::Values (DamageCase { "hours24", [] (LTCFrame& f) { f.hours_tens = 2; f.hours_units = 4; } },
                                             DamageCase { "hours39", [] (LTCFrame& f) { f.hours_tens = 3; f.hours_units = 9; } },
                                             DamageCase { "hoursDigitF", [] (LTCFrame& f) { f.hours_units = 0xF; } },
                                             DamageCase { "minutes60", [] (LTCFrame& f) { f.mins_tens = 6; } },
                                             DamageCase { "minutes75", [] (LTCFrame& f) { f.mins_tens = 7; f.mins_units = 5; } },
                                             DamageCase { "seconds60", [] (LTCFrame& f) { f.secs_tens = 6; } },
                                             DamageCase { "frames30", [] (LTCFrame& f) { f.frame_tens = 3; f.frame_units = 0; } },
                                             DamageCase { "framesDigitA", [] (LTCFrame& f) { f.frame_tens = 0; f.frame_units = 0xA; } }),
                          [] (const auto& info) { return std::string (info.param.name); });
