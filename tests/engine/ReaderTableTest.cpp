// How much damaged code the processor reads, beside plain libltc fed the same samples.
//
// Code from the jam writer (LtcFrameWriter) at 25 fps and 29.97 drop frame, at 44.1 and
// 48 kHz, is damaged as tape, cameras and wind damage it (level, white noise at a
// signal-to-noise ratio over the whole band, a two-pole low cut, a two-pole roll-off,
// speed forward and reverse), each with its own seed, and read by both. A table of
// read share and false frames for each prints as it runs.
//
// "Read" is the share of the recorded frames (the first and the last left out: a reader
// locks onto the code in the first, and reports a frame only at the next transition) that came out with their own time, where they were, and not marked
// suspect. "False" counts frames that came out unmarked with a time that was not
// recorded where they ended. Frames marked suspect are counted on their own.
//
// Each row asserts the share the processor reads at least (with conditioned reading)
// and never a false frame; a row whose floor is negative is printed only: code the
// reader does not read yet (fast wind at 44.1 kHz, a low cut close to the bit rate).

#include "PluginProcessor.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <ltc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();

struct RecordedFrame
{
    Timecode time;
    double first = 0.0, last = 0.0;   // sample positions in the damaged signal
};

struct Clip
{
    std::vector<float> samples;
    std::vector<RecordedFrame> frames;
    double sampleRate = 48000.0;
    double frameSamples = 0.0;   // nominal frame length at the clip's speed
};

// The code's time of its frame number `index`, counted from 00:00:00:00.
Timecode timeOfFrame (int64_t index, bool dropFrame)
{
    int64_t f = index;
    if (dropFrame)
    {
        // Frames 00 and 01 are skipped at the start of every minute but each tenth.
        const int64_t tens = index / 17982, within = index % 17982;
        f += 18 * tens + (within >= 2 ? 2 * ((within - 2) / 1798) : 0);
    }
    const int fps = dropFrame ? 30 : 25;
    return { (int) (f / (fps * 3600) % 24), (int) (f / (fps * 60) % 60), (int) (f / fps % 60), (int) (f % fps), dropFrame };
}

Clip writeCode (double sampleRate, bool dropFrame, int numFrames)
{
    LtcFrameWriter writer;
    EXPECT_TRUE (writer.prepare (sampleRate));
    Clip clip;
    clip.sampleRate = sampleRate;
    const int fps = dropFrame ? 30 : 25;
    clip.frameSamples = writer.nominalLength (fps, dropFrame);
    // Across a minute's end, where drop-frame code skips two numbers.
    const int64_t first = dropFrame ? 59 * 30 + 10 : 10 * 25;
    double at = 0.0;
    std::vector<float> frame;
    for (int i = 0; i < numFrames; ++i)
    {
        const auto time = timeOfFrame (first + i, dropFrame);
        EXPECT_TRUE (writer.beginFrame (time, fps, clip.frameSamples, false));
        frame.resize ((size_t) writer.samplesLeft());
        writer.write (frame.data(), nullptr, (int) frame.size());
        clip.frames.push_back ({ time, at, at + (double) frame.size() - 1.0 });
        clip.samples.insert (clip.samples.end(), frame.begin(), frame.end());
        at += (double) frame.size();
    }
    return clip;
}

// Played `speed` times as fast (linear interpolation; speeds that are not whole ratios
// keep every sample from landing on the same place of each bit).
void changeSpeed (Clip& c, double speed)
{
    const auto n = (size_t) ((double) c.samples.size() / speed);
    std::vector<float> out (n);
    for (size_t j = 0; j < n; ++j)
    {
        const double x = (double) j * speed;
        const auto i = (size_t) x;
        const double f = x - (double) i;
        const float a = c.samples[std::min (i, c.samples.size() - 1)];
        const float b = c.samples[std::min (i + 1, c.samples.size() - 1)];
        out[j] = (float) (a + (b - a) * f);
    }
    c.samples = std::move (out);
    for (auto& f : c.frames)
    {
        f.first /= speed;
        f.last /= speed;
    }
    c.frameSamples /= speed;
}

void reverse (Clip& c)
{
    std::reverse (c.samples.begin(), c.samples.end());
    const double end = (double) c.samples.size() - 1.0;
    for (auto& f : c.frames)
        f = { f.time, end - f.last, end - f.first };
    std::reverse (c.frames.begin(), c.frames.end());
}

// A two-pole Butterworth section (the cookbook biquad, Q 0.707).
void filter (Clip& c, double hz, bool highPass)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / c.sampleRate;
    const double alpha = std::sin (w) / (2.0 * std::sqrt (0.5)), cw = std::cos (w);
    const double b1 = highPass ? -(1.0 + cw) : 1.0 - cw, b0 = highPass ? -b1 / 2.0 : b1 / 2.0, b2 = b0;
    const double a0 = 1.0 + alpha, a1 = -2.0 * cw, a2 = 1.0 - alpha;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto& s : c.samples)
    {
        const double x = s;
        const double y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        s = (float) y;
    }
}

void addNoise (Clip& c, double snrDb, unsigned seed, bool codeToo)
{
    double power = 0.0;
    for (const float s : c.samples)
        power += (double) s * s;
    power /= (double) std::max<size_t> (1, c.samples.size());
    std::mt19937 rng (seed);
    std::normal_distribution<double> noise (0.0, std::sqrt (power) / std::pow (10.0, snrDb / 20.0));
    for (auto& s : c.samples)
        s = (codeToo ? s : 0.0f) + (float) noise (rng);
}

// A 24-bit input's resolution.
void quantise (Clip& c)
{
    for (auto& s : c.samples)
        s = (float) (std::round ((double) s * 8388608.0) / 8388608.0);
}

struct Damage
{
    const char* name;
    double gainDb = 0.0;
    double snrDb = inf;
    double lowCutHz = 0.0;
    double rollOffHz = 0.0;
    double speed = 1.0;
    bool reverse = false;
    bool hissOnly = false;   // the noise alone, the code taken away
    double minRead = 99.9;   // % the processor reads at least; negative: printed only
};

struct Decoded
{
    Timecode time;
    int64_t start = 0, end = 0;
    bool suspect = false;
};

struct Score
{
    double readPercent = 0.0;
    int falseFrames = 0;
    int suspect = 0;
};

Score score (const Clip& c, const std::vector<Decoded>& decoded, bool codeThere)
{
    std::map<std::string, size_t> byTime;
    for (size_t i = 0; i < c.frames.size(); ++i)
        byTime[c.frames[i].time.toSmpteString()] = i;
    std::vector<bool> read (c.frames.size(), false);
    Score s;
    const double tolerance = c.frameSamples / 4.0;
    for (const auto& d : decoded)
    {
        const auto found = byTime.find (d.time.toSmpteString());
        // Where a frame ends is what a reader knows well; the first frame after it locks
        // on can be said to start early.
        const bool right = codeThere && found != byTime.end()
                           && std::abs ((double) d.end - c.frames[found->second].last) < tolerance;
        if (d.suspect)
            ++s.suspect;
        else if (right)
            read[found->second] = true;
        else
            ++s.falseFrames;
    }
    // The last frame is left out too: a decoder reports a frame at the next transition,
    // and none follows the clip's last.
    const size_t counted = c.frames.size() - 2;
    const auto hits = std::count (read.begin() + 1, read.end() - 1, true);
    s.readPercent = counted > 0 ? 100.0 * (double) hits / (double) counted : 0.0;
    return s;
}

std::vector<Decoded> readWithProcessor (const Clip& c)
{
    PluginProjectAudioProcessor processor;
    processor.setConditionedReading (true);
    testharness::Harness harness (processor);
    harness.prepare (c.sampleRate, 512);
    harness.run (c.samples, testharness::fixedBlocks (512));
    std::vector<Decoded> out;
    for (const auto& f : harness.recording.frames)
        out.push_back ({ f.time, f.startSample, f.endSample, f.suspect });
    return out;
}

// A plain decoder, as any reader built on libltc has it: the input, 512 samples a call.
std::vector<Decoded> readWithLibltc (const Clip& c)
{
    LTCDecoder* decoder = ltc_decoder_create ((int) (c.sampleRate / 25.0), 32);
    std::vector<Decoded> out;
    std::vector<float> piece;
    for (size_t at = 0; at < c.samples.size(); at += 512)
    {
        const size_t n = std::min<size_t> (512, c.samples.size() - at);
        piece.assign (c.samples.begin() + (std::ptrdiff_t) at, c.samples.begin() + (std::ptrdiff_t) (at + n));
        for (auto& x : piece)
            x = std::clamp (x, -1.0f, 1.0f);
        ltc_decoder_write_float (decoder, piece.data(), n, (ltc_off_t) at);
        LTCFrameExt frame;
        while (ltc_decoder_read (decoder, &frame) != 0)
        {
            SMPTETimecode t {};
            ltc_frame_to_time (&t, &frame.ltc, 0);
            out.push_back ({ Timecode::fromSmpte (t, frame.ltc.dfbit != 0), std::min (frame.off_start, frame.off_end),
                             std::max (frame.off_start, frame.off_end), false });
        }
    }
    ltc_decoder_free (decoder);
    return out;
}

struct Format
{
    double sampleRate;
    bool dropFrame;
};

constexpr Format formats[] = { { 44100.0, false }, { 48000.0, false }, { 44100.0, true }, { 48000.0, true } };

// Frames per clip: a few seconds of code at normal speed; slow code in fewer frames.
int framesFor (const Damage& d)
{
    return (int) std::clamp (d.speed * 12.0 * 25.0, 12.0, 300.0);
}

Clip damagedClip (const Damage& d, const Format& f, unsigned seed)
{
    auto c = writeCode (f.sampleRate, f.dropFrame, framesFor (d));
    if (d.speed != 1.0)
        changeSpeed (c, d.speed);
    if (d.reverse)
        reverse (c);
    if (d.lowCutHz > 0.0)
        filter (c, d.lowCutHz, true);
    if (d.rollOffHz > 0.0)
        filter (c, d.rollOffHz, false);
    if (d.gainDb != 0.0)
        for (auto& s : c.samples)
            s *= (float) std::pow (10.0, d.gainDb / 20.0);
    if (std::isfinite (d.snrDb))
        addNoise (c, d.snrDb, seed, ! d.hissOnly);
    quantise (c);
    return c;
}

class ReaderTable : public ::testing::TestWithParam<Damage>
{};

TEST_P (ReaderTable, ReadsWithoutFalseFrames)
{
    const auto d = GetParam();
    unsigned seed = 29;
    for (const auto& f : formats)
    {
        const auto clip = damagedClip (d, f, seed++);
        const auto ours = score (clip, readWithProcessor (clip), ! d.hissOnly);
        const auto plain = score (clip, readWithLibltc (clip), ! d.hissOnly);
        // | damage | format | read | false | suspect | libltc read | libltc false |
        std::printf ("| %-28s | %s %2.0f kHz | %6.1f %% | %4d | %4d | %6.1f %% | %4d |\n", d.name,
                     f.dropFrame ? "29.97df" : "25     ", f.sampleRate / 1000.0, ours.readPercent, ours.falseFrames,
                     ours.suspect, plain.readPercent, plain.falseFrames);
        EXPECT_EQ (ours.falseFrames, 0) << d.name << " at " << f.sampleRate << (f.dropFrame ? " 29.97df" : " 25");
        if (d.minRead >= 0.0)
        {
            EXPECT_GE (ours.readPercent, d.minRead) << d.name << " at " << f.sampleRate << (f.dropFrame ? " 29.97df" : " 25");
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Damages, ReaderTable, ::testing::Values (
    Damage { "clean" },
    Damage { "level -20 dB",              -20.0 },
    Damage { "level -40 dB",              -40.0 },
    Damage { "level -57 dB (-60 dBFS)",   -57.0 },
    Damage { "noise 14 dB",               0.0, 14.0 },
    Damage { "noise 10 dB",               0.0, 10.0 },
    Damage { "noise 7 dB",                0.0, 7.0 },
    Damage { "noise 6 dB",                0.0, 6.0, 0.0, 0.0, 1.0, false, false, 99.0 },
    Damage { "noise 3 dB",                0.0, 3.0, 0.0, 0.0, 1.0, false, false, 80.0 },
    Damage { "hiss alone",                0.0, 0.0, 0.0, 0.0, 1.0, false, true, -1.0 },
    Damage { "quiet hiss alone",          -60.0, 0.0, 0.0, 0.0, 1.0, false, true, -1.0 },
    Damage { "low cut 300 Hz",            0.0, inf, 300.0 },
    Damage { "low cut 1 kHz",             0.0, inf, 1000.0, 0.0, 1.0, false, false, -1.0 },
    Damage { "roll-off 2 kHz",            0.0, inf, 0.0, 2000.0 },
    Damage { "low cut 300 Hz + noise 14", 0.0, 14.0, 300.0 },
    Damage { "camera chain",              -30.0, 14.0, 300.0, 5000.0 },
    // Slow jog: the decoder is renewed for the measured speed once three of its frames
    // went by unread, so the first few are lost.
    Damage { "speed 0.05",                0.0, inf, 0.0, 0.0, 0.05, false, false, 75.0 },
    Damage { "speed 0.13",                0.0, inf, 0.0, 0.0, 0.13 },
    Damage { "speed 0.37",                0.0, inf, 0.0, 0.0, 0.37 },
    Damage { "speed 2.3",                 0.0, inf, 0.0, 0.0, 2.3, false, false, 99.0 },
    Damage { "speed 5.7",                 0.0, inf, 0.0, 0.0, 5.7, false, false, -1.0 },
    Damage { "speed 7.9",                 0.0, inf, 0.0, 0.0, 7.9, false, false, -1.0 },
    Damage { "reverse",                   0.0, inf, 0.0, 0.0, 1.0, true },
    Damage { "reverse 0.05",              0.0, inf, 0.0, 0.0, 0.05, true, false, 75.0 },
    Damage { "reverse 7.9",               0.0, inf, 0.0, 0.0, 7.9, true, false, -1.0 }),
    [] (const auto& row) {
        std::string name;
        for (const char* p = row.param.name; *p != 0; ++p)
            name += std::isalnum ((unsigned char) *p) ? *p : '_';
        return name;
    });
// clang-format on

// Clean code comes out as libltc reads it from the raw input: the same frames, each
// where libltc puts it to a sample, the front end's delay taken back.
// Tape whose hiss runs before the code does, as a recording's lead-in: the reader
// first measures the hiss's own spacing, then must take the code's (all zeros in the
// user bits, so for a while it shows whole bits only) and have the decoder read it at
// once, not a stall or two later. Both at 26 dB signal-to-noise.
TEST (Reader, FindsCodeThatComesUpOutOfHiss)
{
    // Lead-ins shorter and longer than a stall, and as long (the decoder is renewed as
    // the code begins).
    for (const double seconds : { 0.1, 0.25, 0.4, 0.6 })
        for (const auto& f : formats)
        {
            SCOPED_TRACE ((f.dropFrame ? "29.97df at " : "25 at ") + std::to_string ((int) f.sampleRate) + ", lead-in "
                          + std::to_string (seconds));
            auto clip = writeCode (f.sampleRate, f.dropFrame, 60);
            const auto leadIn = (size_t) (seconds * f.sampleRate);
            clip.samples.insert (clip.samples.begin(), leadIn, 0.0f);
            for (auto& fr : clip.frames)
                fr.first += (double) leadIn, fr.last += (double) leadIn;
            double power = 0.0;
            for (const float x : clip.samples)
                power += (double) x * x;
            power /= (double) (clip.samples.size() - leadIn);
            std::mt19937 rng (7);
            std::normal_distribution<double> hiss (0.0, std::sqrt (power) / std::pow (10.0, 26.0 / 20.0));
            for (auto& x : clip.samples)
                x += (float) hiss (rng);
            quantise (clip);

            const auto ours = readWithProcessor (clip);
            const auto firstRead = std::find_if (ours.begin(), ours.end(), [] (const Decoded& d) { return ! d.suspect; });
            ASSERT_NE (firstRead, ours.end());
            // libltc reports a frame at the transition after it: the code's second frame is the
            // first any reader can name.
            EXPECT_LE ((double) firstRead->end, clip.frames[2].last + 2.0) << "first frame read: " << firstRead->time.toSmpteString();
            EXPECT_EQ (score (clip, ours, true).falseFrames, 0);
        }
}

// Forward, most of these frames are read by the decoder of every other sample, which
// takes over after a few frames.
TEST (Reader, CleanCodeGivesLibltcsFramesAndPositions)
{
    for (const bool backwards : { false, true })
        for (const auto& f : formats)
        {
            SCOPED_TRACE ((backwards ? "reverse, " : "forward, ") + std::to_string ((int) f.sampleRate) + (f.dropFrame ? " 29.97df" : " 25"));
            auto clip = writeCode (f.sampleRate, f.dropFrame, 120);
            if (backwards)
                reverse (clip);
            const auto ours = readWithProcessor (clip);
            const auto plain = readWithLibltc (clip);
            ASSERT_EQ (ours.size(), plain.size());
            for (size_t i = 0; i < ours.size(); ++i)
            {
                EXPECT_EQ (ours[i].time, plain[i].time) << i;
                EXPECT_NEAR ((double) ours[i].start, (double) plain[i].start, 1.0) << i;
                EXPECT_NEAR ((double) ours[i].end, (double) plain[i].end, 1.0) << i;
                EXPECT_FALSE (ours[i].suspect) << i;
            }
        }
}

// Code that stops: the fall to silence completes the last frame, which ends where every
// frame before it does (a sample before the next one's first transition), read from
// every sample (a few frames in) or every other sample (later), not some samples late
// from the count of its last half-bit.
TEST (Reader, TheFrameBeforeTheCodeStopsEndsWhereTheOthersDo)
{
    for (const auto& f : formats)
        for (const int numFrames : { 5, 60 })
        {
            SCOPED_TRACE (std::to_string ((int) f.sampleRate) + (f.dropFrame ? " 29.97df, " : " 25, ") + std::to_string (numFrames) + " frames");
            auto clip = writeCode (f.sampleRate, f.dropFrame, numFrames);
            clip.samples.resize (clip.samples.size() + (size_t) f.sampleRate / 2, 0.0f);
            const auto ours = readWithProcessor (clip);
            ASSERT_GE (ours.size(), 3u);
            ASSERT_EQ (ours.back().time, clip.frames.back().time);
            // How far each frame's end lies from the recorded one, the first read left out.
            double lowest = inf, highest = -inf;
            for (size_t i = 1; i + 1 < ours.size(); ++i)
            {
                const double offset = (double) ours[i].end - clip.frames[(size_t) numFrames - ours.size() + i].last;
                lowest = std::min (lowest, offset);
                highest = std::max (highest, offset);
            }
            const double last = (double) ours.back().end - clip.frames.back().last;
            // To a sample, as clean code is placed (the fall to quiet is decided to one).
            EXPECT_GE (last, lowest - 1.0);
            EXPECT_LE (last, highest + 1.0);
            EXPECT_FALSE (ours.back().suspect);
        }
}

// Code whose frames and bits are not whole numbers of samples long (off speed): forward
// frames are placed on the conditioned signal's transitions, a frame's start on the
// sample its first transition lies at and its end on the sample before the next's, not
// moved by up to two samples more with the count of the last half-bit as libltc's phase
// would move them.
TEST (Reader, PlacesForwardFramesOnTheirTransitions)
{
    for (const auto& f : formats)
        for (const double speed : { 0.9973, 1.0031 })
        {
            SCOPED_TRACE (std::to_string ((int) f.sampleRate) + (f.dropFrame ? " 29.97df, speed " : " 25, speed ") + std::to_string (speed));
            auto clip = writeCode (f.sampleRate, f.dropFrame, 150);
            changeSpeed (clip, speed);
            const auto ours = readWithProcessor (clip);
            ASSERT_GE (ours.size(), 140u);
            int worst = 0;
            for (size_t i = 1; i < ours.size(); ++i)
            {
                const auto recorded = std::find_if (clip.frames.begin(), clip.frames.end(), [&] (const RecordedFrame& r) { return r.time == ours[i].time; });
                ASSERT_NE (recorded, clip.frames.end());
                worst = std::max ({ worst, (int) std::abs ((double) ours[i].start - recorded->first), (int) std::abs ((double) ours[i].end - recorded->last) });
            }
            EXPECT_LE (worst, 1);
        }
}

// Clean code at about normal speed, forward, is read from every other sample of the
// conditioned signal; code whose transitions move more than that grid leaves room for
// (noise, a low cut close to the bit rate, wind) from every sample, as is reverse code
// and code that turns noisy.
TEST (Reader, ReadsEveryOtherSampleOfCleanCodeOnly)
{
    struct Case
    {
        Damage damage;
        Format format;
        int step;
    };
    const Case cases[] = {
        { Damage { "clean" }, formats[0], 2 },
        { Damage { "clean" }, formats[3], 2 },
        { Damage { "reverse", 0.0, inf, 0.0, 0.0, 1.0, true }, formats[2], 1 },
        { Damage { "speed 0.37", 0.0, inf, 0.0, 0.0, 0.37 }, formats[1], 2 },
        { Damage { "level -57 dB", -57.0 }, formats[1], 2 },
        { Damage { "noise 10 dB", 0.0, 10.0 }, formats[1], 1 },
        { Damage { "noise 6 dB", 0.0, 6.0 }, formats[2], 1 },
        { Damage { "low cut 1 kHz", 0.0, inf, 1000.0 }, formats[3], 1 },
        { Damage { "speed 2.3", 0.0, inf, 0.0, 0.0, 2.3 }, formats[0], 1 },
    };
    for (const auto& c : cases)
    {
        const auto clip = damagedClip (c.damage, c.format, 3);
        PluginProjectAudioProcessor processor;
        processor.setConditionedReading (true);
        testharness::Harness harness (processor);
        harness.prepare (clip.sampleRate, 512);
        harness.run (clip.samples, testharness::fixedBlocks (512));
        EXPECT_EQ (processor.getConditionedDecoderStep(), c.step) << c.damage.name << " at " << c.format.sampleRate;
    }

    // Clean code that turns noisy half way is read from every sample again, and read on.
    auto clip = writeCode (48000.0, false, 200);
    const auto half = clip.samples.size() / 2;
    Clip noisy = clip;
    addNoise (noisy, 6.0, 9, true);
    std::copy (noisy.samples.begin() + (std::ptrdiff_t) half, noisy.samples.end(), clip.samples.begin() + (std::ptrdiff_t) half);
    quantise (clip);
    PluginProjectAudioProcessor processor;
    processor.setConditionedReading (true);
    testharness::Harness harness (processor);
    harness.prepare (clip.sampleRate, 512);
    harness.run (std::vector<float> (clip.samples.begin(), clip.samples.begin() + (std::ptrdiff_t) half), testharness::fixedBlocks (512));
    EXPECT_EQ (processor.getConditionedDecoderStep(), 2);
    harness.run (std::vector<float> (clip.samples.begin() + (std::ptrdiff_t) half, clip.samples.end()), testharness::fixedBlocks (512));
    EXPECT_EQ (processor.getConditionedDecoderStep(), 1);
    std::vector<Decoded> ours;
    for (const auto& f : harness.recording.frames)
        ours.push_back ({ f.time, f.startSample, f.endSample, f.suspect });
    const auto s = score (clip, ours, true);
    EXPECT_GE (s.readPercent, 99.0);
    EXPECT_EQ (s.falseFrames, 0);
}
}   // namespace
