// Input that is not timecode at all: non-finite samples, DC, a full-scale tone, noise.
// The processor must not invent frames from it beyond a rare chance match of the sync
// word, must not crash, and must keep its display state within the ranges the panel
// shows. A real signal that follows the garbage is still read.

#include "LtcSignal.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace TestSignals;
using namespace TestHarness;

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
    // libltc tracks the bit period from the spacing of transitions; a long run of
    // sign changes at every sample pulls that estimate down to about two samples, after
    // which it takes every real LTC transition for a gap and never reads a frame again
    // (until the decoder is made anew with the next prepareToPlay).
    bool readsTimecodeAfterwards = true;
};

const float inf = std::numeric_limits<float>::infinity();

const BadInput badInputs[] = {
    { "AllNaN", [] (int, std::mt19937&) { return std::numeric_limits<float>::quiet_NaN(); } },
    { "PlusInf", [] (int, std::mt19937&) { return inf; } },
    { "MinusInf", [] (int, std::mt19937&) { return -inf; } },
    { "AlternatingInf", [] (int i, std::mt19937&) { return (i & 1) ? inf : -inf; }, false },
    { "NaNAndInfMixed", [] (int i, std::mt19937&) { return i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? inf : -inf); }, false },
    { "Denormals", [] (int i, std::mt19937&) { return (i & 1 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min(); } },
    { "HugeValues", [] (int i, std::mt19937&) { return (i & 1 ? 1.0f : -1.0f) * 3.0e38f; }, false },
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

    if (! GetParam().readsTimecodeAfterwards)
        return;

    // Real timecode afterwards is read as usual, with its real rate.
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
                          [] (const auto& info) { return std::string (info.param.name); });
