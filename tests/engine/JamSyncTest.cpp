// Jam sync offline: worn and edited code in, regenerated code out, both decoded with
// libltc alone and compared frame by frame against where the input's frames really
// are (the signal edits keep that truth).

#include "LtcSignal.h"
#include "ProcessorHarness.h"
#include "TapeEdits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using namespace testsignals;
using namespace testharness;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t inputUserBits = 0x1a2b3c4du;

struct Decoded
{
    int64_t start = 0;   // libltc's off_start: in reverse play the frame's later end
    Timecode time;
    uint32_t userBits = 0;
    int64_t first = 0;   // the frame's first sample in the signal, either direction
};

std::vector<Decoded> decodeWithLibltc (const std::vector<float>& signal)
{
    LTCDecoder* decoder = ltc_decoder_create ((int) (sampleRate / 25.0), 64);
    std::vector<Decoded> out;
    std::vector<float> chunk;
    for (size_t pos = 0; pos < signal.size(); pos += 1024)
    {
        const size_t n = std::min<size_t> (1024, signal.size() - pos);
        chunk.assign (signal.begin() + (std::ptrdiff_t) pos, signal.begin() + (std::ptrdiff_t) (pos + n));
        ltc_decoder_write_float (decoder, chunk.data(), n, (ltc_off_t) pos);
        LTCFrameExt frame;
        while (ltc_decoder_read (decoder, &frame))
        {
            SMPTETimecode t {};
            ltc_frame_to_time (&t, &frame.ltc, 0);
            out.push_back ({ frame.off_start, Timecode::fromSmpte (t, frame.ltc.dfbit != 0),
                             (uint32_t) ltc_frame_get_user_bits (&frame.ltc), std::min (frame.off_start, frame.off_end) });
        }
    }
    ltc_decoder_free (decoder);
    return out;
}

std::function<void (int, LTCFrame&)> withUserBits (std::function<void (int, LTCFrame&)> damage = {})
{
    return [damage] (int i, LTCFrame& f) {
        uint32_t v = inputUserBits;
        f.user1 = v & 0xf;
        f.user2 = (v >> 4) & 0xf;
        f.user3 = (v >> 8) & 0xf;
        f.user4 = (v >> 12) & 0xf;
        f.user5 = (v >> 16) & 0xf;
        f.user6 = (v >> 20) & 0xf;
        f.user7 = (v >> 24) & 0xf;
        f.user8 = (v >> 28) & 0xf;
        if (damage)
            damage (i, f);
    };
}

LtcSignal clean (int numFrames, Timecode start = { 1, 0, 0, 0 }, Rate rate = Rate::fps25,
                 std::function<void (int, LTCFrame&)> damage = {})
{
    LtcSignalOptions o;
    o.rate = rate;
    o.start = start;
    o.numFrames = numFrames;
    o.leadingSilence = 2400;
    o.damage = withUserBits (std::move (damage));
    return makeLtc (o);
}

struct JamCase
{
    const char* name;
    std::function<LtcSignal()> make;
    int breaks = 0;         // places where the output's count jumps
    Timecode badLabel {};   // a time the output must never carry
    bool hasBadLabel = false;
    int minShareWithin2 = 100;   // % of frames within 2 samples of the input's
    double maxOffset = 2.0;
    int direction = 1;   // of play: the output counts the same way
    Rate rate = Rate::fps25;
};

struct JamResult
{
    int outputFrames = 0, expectedFrames = 0, breaks = 0, badLabels = 0, wrongUserBits = 0;
    int judged = 0, within2 = 0;
    double maxOffset = 0.0;
    std::vector<std::string> breakTimes;
};

int64_t labelOf (const Timecode& t, Rate rate)
{
    return FrameCount::labelOf (t, nominalFps (rate), rate == Rate::fps30df);
}

JamResult runJam (const LtcSignal& input, Rate rate, int blockSize, const JamCase& c)
{
    PluginProjectAudioProcessor processor;
    processor.setGeneratorMode (PluginProjectAudioProcessor::GeneratorMode::jamContinuous);
    Harness h (processor);
    h.prepare (sampleRate, blockSize);
    EXPECT_TRUE (processor.startGenerator (0, 0, 0, 0));
    std::vector<float> output;
    h.outputCapture = &output;
    h.run (input.samples, fixedBlocks (blockSize));

    const auto out = decodeWithLibltc (output);

    std::map<int64_t, int64_t> truth;   // label -> first sample, frames that play
    for (const auto& f : input.frames)
        truth[labelOf (f.time, rate)] = f.firstSample;

    // libltc places a frame's start from its bit period, to a few samples; every frame
    // begins with a transition, so the output's frame starts exactly at the one nearest.
    auto exactStart = [&output] (int64_t estimate) {
        for (int64_t d = 0; d <= 6; ++d)
            for (const int64_t j : { estimate - d, estimate + d })
                if (j > 0 && j < (int64_t) output.size() && (output[(size_t) j] > 0.0f) != (output[(size_t) j - 1] > 0.0f))
                    return j;
        return estimate;
    };

    JamResult r;
    r.outputFrames = (int) out.size();
    size_t settledFrom = 3;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto& f = out[i];
        const int64_t label = labelOf (f.time, rate);
        if (c.hasBadLabel && f.time == c.badLabel)
            ++r.badLabels;
        if (f.userBits != inputUserBits)
            ++r.wrongUserBits;
        if (i > 0 && label != labelOf (out[i - 1].time, rate) + c.direction)
        {
            ++r.breaks;
            settledFrom = i + 3;
            r.breakTimes.push_back (f.time.toString());
        }
        // Frames right after a start or a break settle their phase first.
        if (i < settledFrom)
            continue;
        if (auto t = truth.find (label); t != truth.end())
        {
            const double offset = (double) (exactStart (f.first) - t->second);
            r.maxOffset = std::max (r.maxOffset, std::abs (offset));
            ++r.judged;
            if (std::abs (offset) <= 2.0)
                ++r.within2;
        }
    }
    if (! out.empty())
        r.expectedFrames = (int) std::llround ((double) (output.size() - (size_t) out.front().first)
                                               / (sampleRate / framesPerSecond (rate)))
                           - 1;
    return r;
}
}   // namespace

TEST (JamSync, RegeneratesWornCodeInPhaseAndContinuous)
{
    const int64_t frame = 1920;
    const std::vector<JamCase> cases = {
        { "clean", [] { return clean (250); } },
        { "wow", [] { return wow (clean (250), 0.002, 0.5); } },
        { "hiss26dB", [] { auto s = clean (250); addHiss (s, 26.0, 3); return s; } },
        { "dropout1frame", [=] { auto s = clean (250); dropout (s, 2400 + 100 * frame, 2400 + 101 * frame); return s; } },
        { "dropout600ms", [=] { auto s = clean (250); dropout (s, 2400 + 100 * frame, 2400 + 100 * frame + 28800); return s; } },
        { "badFrame", [] { return clean (250, { 1, 0, 0, 0 }, Rate::fps25, wrongMinutes (120, 7)); }, 0, { 1, 7, 4, 20 }, true },
        // The jump is confirmed by the frame after the splice's first, as a bad frame is
        // told from a real jump: the output's count jumps two frames after the splice.
        { "splice", [] { return splice (clean (150), 120, clean (130, { 2, 30, 0, 0 })); }, 1 },
        { "reverse", [] { return reversed (clean (250)); }, 0, {}, false, 100, 2.0, -1 },
        { "dropFrame", [] { return clean (300, { 0, 0, 59, 15 }, Rate::fps30df); }, 0, {}, false, 98, 3.0, 1, Rate::fps30df },
        { "wow24", [] { return wow (clean (200, { 1, 0, 0, 0 }, Rate::fps24), 0.002, 0.5); }, 0, {}, false, 80, 5.0, 1, Rate::fps24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = c.make();
        const auto r = runJam (input, c.rate, 256, c);
        std::printf ("%-14s out %d/%d frames, breaks %d, bad %d, ub wrong %d, within +-2: %d/%d, max %.1f\n", c.name,
                     r.outputFrames, r.expectedFrames, r.breaks, r.badLabels, r.wrongUserBits, r.within2, r.judged,
                     r.maxOffset);
        for (const auto& b : r.breakTimes)
            std::printf ("   break at %s\n", b.c_str());
        EXPECT_EQ (r.badLabels, 0);
        EXPECT_EQ (r.wrongUserBits, 0);
        // Every written frame decodes (the count has no gaps, checked by the breaks).
        EXPECT_GE (r.outputFrames, r.expectedFrames);
        EXPECT_EQ (r.breaks, c.breaks);
        // Code whose frames are not a whole number of samples long (29.97, and wow; at 24
        // fps the bits are not either) is placed from decoder readings a sample or so
        // apart, and the input's own frames fall on rounded samples.
        EXPECT_GE (r.within2, r.judged * c.minShareWithin2 / 100);
        EXPECT_LE (r.maxOffset, c.maxOffset);
    }
}

// Jam once takes the input's time and phase, then counts on by itself at the nominal
// rate whatever the input does; jam continuously keeps counting after the input stops.
TEST (JamSync, CountsOnAfterTheInputEnds)
{
    for (const auto mode : { PluginProjectAudioProcessor::GeneratorMode::jamOnce,
                             PluginProjectAudioProcessor::GeneratorMode::jamContinuous })
    {
        SCOPED_TRACE ((int) mode);
        auto input = clean (60);
        appendSilence (input, (int64_t) (2.0 * sampleRate));

        PluginProjectAudioProcessor processor;
        processor.setGeneratorMode (mode);
        Harness h (processor);
        h.prepare (sampleRate, 512);
        ASSERT_TRUE (processor.startGenerator (0, 0, 0, 0));
        std::vector<float> output;
        h.outputCapture = &output;
        h.run (input.samples, fixedBlocks (512));

        const auto out = decodeWithLibltc (output);
        ASSERT_GT (out.size(), 100u);
        EXPECT_EQ (out.front().time.hours, 1) << "the input's time, not the start offset";
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_EQ (labelOf (out[i].time, Rate::fps25), labelOf (out[i - 1].time, Rate::fps25) + 1) << i;
        // Still running at the end: the last frame that could decode (one whose end is
        // in the output) is there.
        EXPECT_GE (out.back().start, (int64_t) output.size() - 2 * 1920);
    }
}

// Free-running code carries the user bits it was given, read back unchanged.
TEST (Generator, WritesTheChosenUserBits)
{
    for (const uint32_t bits : { 0u, 0x12345678u, 0xffffffffu, 0x80000001u })
    {
        PluginProjectAudioProcessor processor;
        processor.setGeneratorUserBits (bits);
        Harness h (processor);
        h.prepare (sampleRate, 1024);
        ASSERT_TRUE (processor.startGenerator (10, 0, 0, 0));
        std::vector<float> left, right;
        h.runSilentCapture (48000, fixedBlocks (1024), left, right);
        const auto out = decodeWithLibltc (left);
        ASSERT_GT (out.size(), 20u);
        for (const auto& f : out)
            ASSERT_EQ (f.userBits, bits);
        EXPECT_EQ (processor.getDecodedUserBits(), bits);
    }
}

// A date in the user bits (SMPTE 309), read back by libltc as the same date and zone.
TEST (Generator, WritesTheDateInTheUserBits)
{
    PluginProjectAudioProcessor processor;
    processor.setGeneratorDate ({ 2026, 12, 15, 60 });
    Harness h (processor);
    h.prepare (sampleRate, 1024);
    ASSERT_TRUE (processor.startGenerator (23, 59, 59, 20));
    std::vector<float> left, right;
    h.runSilentCapture (48000, fixedBlocks (1024), left, right);

    LTCDecoder* decoder = ltc_decoder_create (1920, 64);
    ltc_decoder_write_float (decoder, left.data(), left.size(), 0);
    LTCFrameExt frame;
    std::vector<SMPTETimecode> read;
    while (ltc_decoder_read (decoder, &frame))
    {
        SMPTETimecode t {};
        ltc_frame_to_time (&t, &frame.ltc, LTC_USE_DATE);
        read.push_back (t);
    }
    ltc_decoder_free (decoder);
    ASSERT_GT (read.size(), 10u);
    EXPECT_EQ (read.front().days, 15);
    EXPECT_EQ (read.front().months, 12);
    EXPECT_EQ (read.front().years, 26);
    EXPECT_STREQ (read.front().timezone, "+0100");
    // Past midnight the date moves on with the time.
    EXPECT_EQ (read.back().hours, 0);
    EXPECT_EQ (read.back().days, 16);
}
