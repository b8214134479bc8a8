// Input that is not timecode at all: non-finite samples, DC, a full-scale tone, noise.
// The processor must not invent frames from it beyond a rare chance match of the sync
// word, must not crash, and must keep its display state within the ranges the panel
// shows. A real signal that follows the garbage is still read.

#include "LtcSignal.h"
#include "ProcessorHarness.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace testsignals;
using namespace testharness;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int seconds = 20;
constexpr int numSamples = (int) sampleRate * seconds;

struct BadInput
{
    const char* name;
    std::function<float (int index, std::mt19937& random)> sample;
};

const float inf = std::numeric_limits<float>::infinity();

const BadInput badInputs[] = {
    { "AllNaN", [] (int, std::mt19937&) { return std::numeric_limits<float>::quiet_NaN(); } },
    { "PlusInf", [] (int, std::mt19937&) { return inf; } },
    { "MinusInf", [] (int, std::mt19937&) { return -inf; } },
    { "AlternatingInf", [] (int i, std::mt19937&) { return (i & 1) ? inf : -inf; } },
    { "NaNAndInfMixed", [] (int i, std::mt19937&) { return i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? inf : -inf); } },
    { "Denormals", [] (int i, std::mt19937&) { return (i & 1 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min(); } },
    { "HugeValues", [] (int i, std::mt19937&) { return (i & 1 ? 1.0f : -1.0f) * 3.0e38f; } },
    { "DcHalf", [] (int, std::mt19937&) { return 0.5f; } },
    { "DcFullScaleNegative", [] (int, std::mt19937&) { return -1.0f; } },
    { "Sine1kFullScale", [] (int i, std::mt19937&) { return (float) std::sin (2.0 * M_PI * 1000.0 * i / sampleRate); } },
    { "Sine1kOverdriven", [] (int i, std::mt19937&) { return 4.0f * (float) std::sin (2.0 * M_PI * 1000.0 * i / sampleRate); } },
    { "WhiteNoiseFullScale", [] (int, std::mt19937& r) { return std::uniform_real_distribution<float> (-1.0f, 1.0f) (r); } },
    { "WhiteNoiseMinus20dB", [] (int, std::mt19937& r) { return std::uniform_real_distribution<float> (-0.1f, 0.1f) (r); } },
    { "SquareAt2400Hz", [] (int i, std::mt19937&) { return (i / 10) % 2 == 0 ? 0.7f : -0.7f; } },
};

class BadAudio : public ::testing::TestWithParam<BadInput> {};

void expectDisplayInRange (const PluginProjectAudioProcessor& p)
{
    const int h = p.tcHours, m = p.tcMinutes, s = p.tcSeconds, f = p.tcFrames;
    EXPECT_TRUE (h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59 && f >= 0 && f <= 29)
        << h << ":" << m << ":" << s << ":" << f;
    const int fps = p.detectedFps;
    EXPECT_TRUE (fps == 0 || fps == 24 || fps == 25 || fps == 30) << fps;
    EXPECT_TRUE (p.mtcRateCode >= 0 && p.mtcRateCode <= 3);
    const double level = p.getLastFrameLevel();
    EXPECT_FALSE (std::isnan (level));
    EXPECT_LE (level, 0.0);
}
} // namespace

TEST_P (BadAudio, InventsNoTimecodeAndStaysInRange)
{
    std::mt19937 random (7);
    std::vector<float> input ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        input[(size_t) i] = GetParam().sample (i, random);

    PluginProjectAudioProcessor processor;
    Harness harness (processor);
    harness.prepare (sampleRate, blockSize);
    // Both channels carry the garbage: the sum is what the decoder sees.
    harness.run (input, fixedBlocks (blockSize), {}, &input);

    // A chance match of the 16-bit sync word after 64 random bits is rare; 20 s of
    // garbage may yield one, never a run of them that would set a rate.
    EXPECT_LE (harness.recording.frames.size(), 2u);
    EXPECT_EQ (processor.detectedFps.load(), 0);
    for (const auto& m : harness.recording.midi)
    {
        const bool quarter = m.bytes.size() == 2 && m.bytes[0] == 0xF1;
        const bool full = m.bytes.size() == 10 && m.bytes[0] == 0xF0;
        EXPECT_TRUE (quarter || full);
    }
    expectDisplayInRange (processor);

    // Real timecode afterwards is read as usual, with its real rate (inputs that leave
    // libltc unable to lock get a fresh decoder between blocks).
    LtcSignalOptions o;
    o.rate = Rate::fps25;
    o.numFrames = 25 * 3;
    o.start = { 10, 20, 30, 0 };
    const auto signal = makeLtc (o);
    harness.recording = {};
    harness.run (signal.samples, fixedBlocks (blockSize));
    ASSERT_GE (harness.recording.frames.size(), 70u);
    EXPECT_EQ (processor.detectedFps.load(), 25);
    EXPECT_EQ (processor.tcHours.load(), 10);
    EXPECT_EQ (processor.tcMinutes.load(), 20);
    expectDisplayInRange (processor);
}

INSTANTIATE_TEST_SUITE_P (Inputs, BadAudio, ::testing::ValuesIn (badInputs),
                          testsupport::CaseName());

// A burst of sign changes at (nearly) every sample inside running timecode: libltc's
// period tracker can lock onto it and then reads nothing more. The processor notices a
// second of signal without frames and renews the decoder, so reading resumes.
namespace
{
struct Glitch
{
    const char* name;
    double sampleRate;
    int length;        // samples
    int spacing;       // samples between sign changes
    bool locksLibltc;  // leaves libltc unable to read on its own
};

class GlitchInTimecode : public ::testing::TestWithParam<Glitch> {};
} // namespace

TEST_P (GlitchInTimecode, ReadingResumesWithinTwoSeconds)
{
    const auto g = GetParam();
    LtcSignalOptions o;
    o.rate = Rate::fps25;
    o.sampleRate = g.sampleRate;
    o.numFrames = 25 * 8;
    o.start = { 1, 0, 0, 0 };
    auto signal = makeLtc (o);

    const auto glitchAt = (size_t) (g.sampleRate * 3.0);
    for (int i = 0; i < g.length; ++i)
        signal.samples[glitchAt + (size_t) i] = ((i / g.spacing) & 1) ? 1.0f : -1.0f;

    PluginProjectAudioProcessor processor;
    Harness harness (processor);
    harness.prepare (g.sampleRate, 256);
    harness.run (signal.samples, fixedBlocks (256));

    // Every frame that ends more than two seconds after the glitch is read, in order.
    const auto resumeBy = (int64_t) glitchAt + (int64_t) (2.0 * g.sampleRate);
    std::vector<Timecode> expected, read;
    for (const auto& f : signal.frames)
        if (f.firstSample > resumeBy)
            expected.push_back (f.time);
    for (const auto& f : harness.recording.frames)
        if (f.endSample > resumeBy)
            read.push_back (f.time);
    ASSERT_FALSE (expected.empty());
    EXPECT_EQ (read.size(), expected.size());
    // Nothing read twice, and the frames before the glitch were all read.
    for (size_t i = 1; i < harness.recording.frames.size(); ++i)
        EXPECT_NE (harness.recording.frames[i].time, harness.recording.frames[i - 1].time);
    EXPECT_GE (harness.recording.frames.size(), (size_t) (25 * 3 - 2) + expected.size());
    if (g.locksLibltc)
    {
        EXPECT_GE (harness.recording.decoderRenewals, 1);
    }
}

INSTANTIATE_TEST_SUITE_P (Glitches, GlitchInTimecode,
                          ::testing::Values (Glitch { "Nyquist40At48k", 48000.0, 40, 1, false },
                                             Glitch { "Nyquist2000At44k1", 44100.0, 2000, 1, false },
                                             Glitch { "NyquistHalfSecondAt48k", 48000.0, 24000, 1, true },
                                             Glitch { "Tone12kAt48k", 48000.0, 4000, 2, false },
                                             Glitch { "Tone24kAt96k", 96000.0, 4000, 2, true }),
                          testsupport::CaseName());

// Dropouts of the signal are silence, not a stall: the decoder that has followed the
// code so far is kept, and the frame right after the dropout is read.
TEST (GlitchInTimecode, SilenceIsNotAStall)
{
    LtcSignalOptions o;
    o.rate = Rate::fps30;
    o.numFrames = 30 * 6;
    auto signal = makeLtc (o);
    const auto from = (size_t) signal.frames[60].firstSample, to = (size_t) signal.frames[120].firstSample;
    std::fill (signal.samples.begin() + (long) from, signal.samples.begin() + (long) to, 0.0f);

    PluginProjectAudioProcessor processor;
    Harness harness (processor);
    harness.prepare (48000.0, 256);
    harness.run (signal.samples, fixedBlocks (256));
    EXPECT_EQ (harness.recording.decoderRenewals, 0);
    ASSERT_FALSE (harness.recording.frames.empty());
    bool sawFirstAfterDropout = false;
    for (const auto& f : harness.recording.frames)
        sawFirstAfterDropout = sawFirstAfterDropout || f.time == signal.frames[120].time;
    EXPECT_TRUE (sawFirstAfterDropout);
}
