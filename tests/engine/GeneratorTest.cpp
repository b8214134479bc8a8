// LTC generation: content and frame boundaries, start offsets, restart, levels, channels.

#include "LtcSignal.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsignals;
using namespace testharness;

namespace
{
constexpr float high = 90.0f / 127.0f;   // the encoder's -3 dB levels, 128 +- 90, centred

// What one generator run leaves behind: the first two output channels sample by sample, and
// whether a channel beyond them carried a signal.
struct Generated
{
    std::vector<float> left, right;
    bool extraChannelNonZero = false;
};

// Runs a fresh processor on each call, so no encoder state carries over between cases. The rate
// index is set before the start, which turns the start time into a frame of that rate. maxBlock is
// kept at or above the sizer's largest block: blocks of 4099 need the 5000 passed below, not the
// default 4096.
Generated generate (int rateIndex, Timecode start, int64_t numSamples, const BlockSizer& sizer,
                    int maxBlock = 4096, double sampleRate = 48000.0, int numChannels = 2)
{
    PluginProjectAudioProcessor processor;
    Harness h (processor);
    h.prepare (sampleRate, maxBlock);
    processor.generatorRateIndex = rateIndex;
    EXPECT_TRUE (processor.startGenerator (start.hours, start.minutes, start.seconds, start.frames));
    Generated g;
    h.runSilentCapture (numSamples, sizer, g.left, g.right, numChannels);
    g.extraChannelNonZero = h.extraChannelNonZero;
    return g;
}

// Decodes a signal with libltc directly, independent of the processor.
std::vector<Timecode> decodeDirect (const std::vector<float>& signal, double sampleRate)
{
    // 48000 / 25 gives 1920 samples per frame. This is only libltc's first guess at the speed,
    // which it then tracks, so the 24 and 30 fps cases decode with it too.
    LTCDecoder* decoder = ltc_decoder_create ((int) (sampleRate / 25.0), 64);
    std::vector<Timecode> out;
    std::vector<float> chunk;
    for (size_t pos = 0; pos < signal.size(); pos += 1024)
    {
        const size_t n = std::min<size_t> (1024, signal.size() - pos);
        // libltc takes a non-const pointer, hence the copy.
        chunk.assign (signal.begin() + (std::ptrdiff_t) pos, signal.begin() + (std::ptrdiff_t) (pos + n));
        ltc_decoder_write_float (decoder, chunk.data(), n, (ltc_off_t) pos);
        LTCFrameExt frame;
        // Emptied after each chunk, so the decoder's queue of 64 frames cannot fill up on a long
        // signal.
        while (ltc_decoder_read (decoder, &frame))
        {
            SMPTETimecode t {};
            ltc_frame_to_time (&t, &frame.ltc, 0);
            // The drop-frame flag is not passed on; the expected times are written without it as
            // well, so both print alike.
            out.push_back (Timecode::fromSmpte (t));
        }
    }
    ltc_decoder_free (decoder);
    return out;
}
} // namespace

TEST (Generator, MatchesTheEncoderAcrossBlockBoundaries)
{
    LtcSignalOptions o;
    o.start = { 0, 0, 0, 0 };
    o.numFrames = 30;
    o.peak = high;
    const auto reference = makeLtc (o);
    const auto length = (int64_t) reference.samples.size();

    // 37, 1000 and 4099 do not divide the 1920-sample frame, so block edges fall at changing
    // places within it. A block of 4099 also spans more than two whole frames, so one call has to
    // begin several.
    for (const auto& [name, sizer] : { std::pair { "1", fixedBlocks (1) }, std::pair { "37", fixedBlocks (37) },
                                       std::pair { "1000", fixedBlocks (1000) }, std::pair { "4099", fixedBlocks (4099) },
                                       std::pair { "random", randomBlocks (1, 5000, 7) } })
    {
        SCOPED_TRACE (name);
        const auto g = generate (1, o.start, length, sizer, 5000);
        ASSERT_EQ ((int64_t) g.left.size(), length);
        for (int64_t i = 0; i < length; ++i)
            ASSERT_FLOAT_EQ (g.left[(size_t) i], reference.samples[(size_t) i]) << "sample " << i;
        EXPECT_EQ (g.left, g.right);
        // 25 fps at 48 kHz: one frame every 1920 samples.
        EXPECT_EQ (reference.frames[1].firstSample, 1920);
    }
}

TEST (Generator, LevelsAreCentredAtMinus3dBFS)
{
    // Four channels, so that there are two beyond the stereo pair to check for silence.
    const auto g = generate (1, {}, 48000, fixedBlocks (512), 512, 48000.0, 4);
    // The comparison is exact: a silent first sample or a ramp between the two levels fails.
    for (float v : g.left)
        ASSERT_TRUE (v == high || v == -high) << v;
    EXPECT_NEAR (20.0 * std::log10 (high), -3.0, 0.05);
    EXPECT_FALSE (g.extraChannelNonZero);

    // A 1 spends half its bit at each level, but a 0 holds one level throughout, so the mean is
    // only close to zero. The 0.02 allowed is about 3 % of the level.
    double sum = 0.0;
    for (float v : g.left)
        sum += v;
    EXPECT_NEAR (sum / (double) g.left.size(), 0.0, 0.02);
}

struct OffsetCase
{
    // 0 = 24, 1 = 25, 2 = 30, 3 = 29.97 drop-frame.
    int rateIndex;
    Timecode start;
    std::vector<Timecode> firstFrames;
};

TEST (Generator, StartOffsets)
{
    // Drop-frame code has no frames 00 and 01 at the start of a minute, except in every tenth one:
    // 00:01:00:00 must begin at frame 02, while 00:10:00:00 exists as it stands.
    const OffsetCase cases[] = {
        { 0, { 23, 59, 59, 23 }, { { 23, 59, 59, 23 }, { 0, 0, 0, 0 }, { 0, 0, 0, 1 } } },
        { 3, { 0, 1, 0, 0 }, { { 0, 1, 0, 2 }, { 0, 1, 0, 3 } } },
        { 3, { 0, 10, 0, 0 }, { { 0, 10, 0, 0 }, { 0, 10, 0, 1 } } },
        { 2, { 1, 2, 3, 29 }, { { 1, 2, 3, 29 }, { 1, 2, 4, 0 } } },
        // A frame the rate does not have starts at the second's last frame.
        { 0, { 0, 0, 0, 27 }, { { 0, 0, 0, 23 }, { 0, 0, 1, 0 } } },
        { 1, { 1, 0, 0, 29 }, { { 1, 0, 0, 24 }, { 1, 0, 1, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start.toString() + " rate index " + std::to_string (c.rateIndex));
        // A quarter of a second is 12000 samples, six frames at 24 fps, which leaves room over the
        // longest list of three.
        const auto g = generate (c.rateIndex, c.start, 48000 / 4, fixedBlocks (333));
        const auto decoded = decodeDirect (g.left, 48000.0);
        ASSERT_GE (decoded.size(), c.firstFrames.size());
        for (size_t i = 0; i < c.firstFrames.size(); ++i)
            EXPECT_EQ (decoded[i].toString(), c.firstFrames[i].toString());
    }
}

TEST (Generator, StopAndStartBeginsAgainAtTheOffset)
{
    PluginProjectAudioProcessor processor;
    Harness h (processor);
    h.prepare (48000.0, 512);
    processor.generatorRateIndex = 1;

    std::vector<float> first, second, unused;
    ASSERT_TRUE (processor.startGenerator (2, 0, 0, 0));
    h.runSilentCapture (48000, fixedBlocks (500), first, unused);
    processor.stopGenerator();
    // The flag must fall with the call itself, before another block is processed.
    EXPECT_FALSE (processor.isGenerating.load());

    std::vector<float> stopped;
    h.runSilentCapture (4800, fixedBlocks (500), stopped, unused);
    // Silence is due from the very next sample: a frame under way is not played out.
    EXPECT_TRUE (std::all_of (stopped.begin(), stopped.end(), [] (float v) { return v == 0.0f; }));

    ASSERT_TRUE (processor.startGenerator (2, 0, 0, 0));
    h.runSilentCapture (48000, fixedBlocks (500), second, unused);
    // Comparing samples also covers the polarity of the first edge, which decoding cannot show,
    // since biphase code reads the same inverted.
    EXPECT_EQ (first, second);
    EXPECT_EQ (decodeDirect (second, 48000.0).front().toString(), "02:00:00:00");
}

// While generating, the decoder reads the generated code: the display follows it.
TEST (Generator, DisplayFollowsTheGeneratedCode)
{
    PluginProjectAudioProcessor processor;
    Harness h (processor);
    h.prepare (48000.0, 512);
    processor.generatorRateIndex = 3;
    // Two seconds at 29.97 fps hold 59 whole frames, and minute ten drops no numbers, so the last
    // is 00:10:00:28 at the latest: minute 10, second 0.
    ASSERT_TRUE (processor.startGenerator (0, 9, 59, 0));

    // Input on the live channels must be ignored while generating.
    std::vector<float> noise (48000 * 2);
    juce::Random random (3);
    for (auto& v : noise)
        v = random.nextFloat() * 2.0f - 1.0f;
    h.run (noise, fixedBlocks (512));

    ASSERT_GT (h.recording.frames.size(), 50u);
    const auto& last = h.recording.frames.back();
    EXPECT_EQ (last.time.minutes, 10);
    EXPECT_EQ (last.time.seconds, 0);
    // 29.97 is reported by its nominal count of 30. MIDI Time Code numbers its rates differently
    // from the generator: drop-frame is 2 there and index 3 here.
    EXPECT_EQ (processor.detectedFps.load(), 30);
    EXPECT_EQ (processor.mtcRateCode.load(), 2);
}

TEST (Generator, OutputIsSilentWhenNotGenerating)
{
    PluginProjectAudioProcessor processor;
    Harness h (processor);
    h.prepare (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);
    // processBlock works in place, so the 0.5 put in would still be there if the input were passed
    // through.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}

TEST (Generator, CannotStartWithoutASampleRate)
{
    // Without a prepare call there is no sample rate to derive a frame length from; the refused
    // start must also leave the flag down.
    PluginProjectAudioProcessor processor;
    EXPECT_FALSE (processor.startGenerator (0, 0, 0, 0));
    EXPECT_FALSE (processor.isGenerating.load());
}
