// Faults that simulated sessions found where two conditions meet, each pinned with
// real LTC through the processor: a rate that changes downwards after it was learnt,
// film code at PAL speed, jam once on pulled-down code, the binary group flags through
// jam sync, one misread frame on the panel, a device clock that jumps on by seconds,
// and an output delay that grows under a running stream.

#include "LtcSignal.h"
#include "MtcChase.h"
#include "ProcessorHarness.h"
#include "TapeEdits.h"

#include <gtest/gtest.h>

#include <ltc.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace testsignals;
using namespace testharness;

namespace
{
// `seconds` of code of a rate from a start, played `speed` times as fast.
LtcSignal code (Rate rate, Timecode start, double seconds, double speed = 1.0)
{
    LtcSignalOptions o;
    o.rate = rate;
    o.start = start;
    o.numFrames = (int) std::ceil (seconds * framesPerSecond (rate) * speed);
    auto s = makeLtc (o);
    return speed == 1.0 ? s : varispeed (s, speed);
}

// What a receiver makes of the MIDI Time Code the processor sends for a signal, run in
// blocks of blockSize.
MtcChase chased (PluginProjectAudioProcessor& processor, const LtcSignal& signal, int blockSize)
{
    Harness harness (processor);
    harness.prepare (48000.0, blockSize);
    harness.run (signal.samples, fixedBlocks (blockSize));
    MtcChase chase (48000.0);
    chase.add (harness.recording.midi);
    chase.finish ((int64_t) signal.samples.size());
    return chase;
}

struct ChangeCase
{
    const char* name;
    Rate firstRate;
    double firstSpeed;
    Rate secondRate;
    double secondSpeed;
    int expectedCode;   // MIDI Time Code rate code of the second code
};

class RateAfterAChange : public ::testing::TestWithParam<ChangeCase>
{};

// Five seconds of one code, then another take of code at another rate: a second after
// the change the rate code is the new code's label rate, and from then on the receiver
// never relocates (a wrong rate relocates it at every wrap of the second).
TEST_P (RateAfterAChange, IsTheNewCodesLabelRateWithinASecond)
{
    const auto& c = GetParam();
    const auto first = code (c.firstRate, { 1, 0, 0, 0, c.firstRate == Rate::fps30df }, 5.0, c.firstSpeed);
    const auto second = code (c.secondRate, { 2, 0, 10, 0, c.secondRate == Rate::fps30df }, 10.0, c.secondSpeed);
    const auto signal = joined (first, second);

    PluginProjectAudioProcessor processor;
    const auto chase = chased (processor, signal, 256);

    const auto settled = (int64_t) first.samples.size() + 72000;   // 1.5 s into the new code
    for (const auto& s : chase.sequences)
    {
        if (s.completedAt > settled)
        {
            EXPECT_EQ (s.rateCode, c.expectedCode) << "sequence " << s.time.toString() << " at " << s.completedAt;
        }
    }
    for (const auto& r : chase.relocations)
        EXPECT_LT (r.sample, settled) << "relocation at " << r.sample;
    EXPECT_EQ (processor.mtcRateCode.load(), c.expectedCode);
}

INSTANTIATE_TEST_SUITE_P (Changes, RateAfterAChange,
                          ::testing::Values (ChangeCase { "30to25", Rate::fps30, 1.0, Rate::fps25, 1.0, 1 },
                                             ChangeCase { "25to24", Rate::fps25, 1.0, Rate::fps24, 1.0, 0 },
                                             ChangeCase { "30to24", Rate::fps30, 1.0, Rate::fps24, 1.0, 0 },
                                             ChangeCase { "NonDrop2997to25", Rate::fps30, 1000.0 / 1001.0, Rate::fps25, 1.0, 1 },
                                             ChangeCase { "25toFilmAtPalSpeed", Rate::fps25, 1.0, Rate::fps24, 25.0 / 24.0, 0 },
                                             ChangeCase { "24to30", Rate::fps24, 1.0, Rate::fps30, 1.0, 3 },
                                             ChangeCase { "25toDropFrame", Rate::fps25, 1.0, Rate::fps30df, 1.0, 2 }),
                          [] (const auto& row) { return std::string (row.param.name); });

// 24 or 25 fps code after 30 fps code: its frames come a fifth slower than 30 fps
// code's, as no tape plays it, so the rate falls once the line has settled, before the
// code's first wrap of the second would show it. Full frames, which name every frame
// as it begins, then name none of frames 24 to 29 that the code does not have (they
// did, up to the wrap, as after a reel change).
TEST (RateAfterAChange, NamesNoFrameTheSlowerCodeLacks)
{
    for (const Rate slower : { Rate::fps24, Rate::fps25 })
    {
        SCOPED_TRACE (slower == Rate::fps24 ? "24" : "25");
        const auto first = code (Rate::fps30, { 1, 0, 0, 0 }, 5.0);
        const auto second = code (slower, { 2, 0, 10, 1 }, 4.0);
        const auto signal = joined (first, second);

        PluginProjectAudioProcessor processor;
        processor.sendFullFrameMtc = true;
        const auto chase = chased (processor, signal, 256);
        int named = 0;
        for (const auto& f : chase.fullFrames)
            if (f.time.hours == 2)
            {
                EXPECT_LT (f.time.frames, (int) framesPerSecond (slower)) << "full frame " << f.time.toString() << " at " << f.sample;
                ++named;
            }
        EXPECT_GT (named, 80);
    }
}

// Film code played at PAL speed from the start: 24 labels a second at 25 frames a
// second. Learnt as 24 by its first wrap; one full frame (the start), no relocation
// a second after.
TEST (FilmAtPalSpeed, CountsTwentyFourAndNeverRelocates)
{
    const auto signal = code (Rate::fps24, { 10, 0, 0, 3 }, 10.0, 25.0 / 24.0);
    PluginProjectAudioProcessor processor;
    const auto chase = chased (processor, signal, 512);
    EXPECT_LE (chase.fullFrames.size(), 2u);
    EXPECT_TRUE (chase.relocations.empty() || chase.relocations.back().sample < 48000);
    EXPECT_EQ (processor.detectedFps.load(), 24);
    EXPECT_EQ (processor.mtcRateCode.load(), 0);
}

// Decodes a processor's output: each frame's first sample, its time and its flags.
struct OutputFrame
{
    int64_t first;
    Timecode time;
    LTCFrame bits;
};

std::vector<OutputFrame> decodeOutput (const std::vector<float>& out, double rate)
{
    LTCDecoder* d = ltc_decoder_create ((int) (rate / 25.0), 32);
    std::vector<OutputFrame> frames;
    for (size_t pos = 0; pos < out.size(); pos += 1024)
    {
        const auto n = std::min<size_t> (1024, out.size() - pos);
        ltc_decoder_write_float (d, const_cast<float*> (out.data() + pos), n, (ltc_off_t) pos);
        LTCFrameExt f;
        while (ltc_decoder_read (d, &f) != 0)
        {
            SMPTETimecode t {};
            ltc_frame_to_time (&t, &f.ltc, 0);
            frames.push_back ({ f.off_start, Timecode::fromSmpte (t), f.ltc });
        }
    }
    ltc_decoder_free (d);
    return frames;
}

// What the generator writes, in a jam mode, while the signal plays into the input.
std::vector<float> jammed (const LtcSignal& signal, PluginProjectAudioProcessor::GeneratorMode mode, int blockSize)
{
    PluginProjectAudioProcessor processor;
    Harness harness (processor);
    harness.prepare (signal.sampleRate, blockSize);
    processor.setGeneratorMode (mode);
    std::vector<float> out;
    if (! processor.startGenerator (0, 0, 0, 0))
        return out;
    harness.outputCapture = &out;
    harness.run (signal.samples, fixedBlocks (blockSize));
    return out;
}

// Jam once on 29.97 non-drop code: the regenerated code runs at 29.97 frames a second
// (it ran at 30.000 and lost 3.6 s an hour), and counts on by one every frame.
TEST (JamOnce, RunsAtThePulledDownRate)
{
    const auto signal = code (Rate::fps30, { 3, 0, 0, 0 }, 30.0, 1000.0 / 1001.0);
    const auto frames = decodeOutput (jammed (signal, PluginProjectAudioProcessor::GeneratorMode::jamOnce, 512), 48000.0);
    ASSERT_GT (frames.size(), 600u);
    const auto& a = frames[100];
    const auto& b = frames.back();
    const double fps = (double) (frames.size() - 101) / ((double) (b.first - a.first) / 48000.0);
    EXPECT_NEAR (fps, 30000.0 / 1001.0, 0.002);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ ((frames[i].time.seconds * 30 + frames[i].time.frames) % 900,
                   (frames[i - 1].time.seconds * 30 + frames[i - 1].time.frames + 1) % 900)
            << frames[i - 1].time.toString() << " -> " << frames[i].time.toString();
}

// Jam continuously: the binary group flags that say what the user bits hold (bit 43,
// characters; bit 58, clock time) come out as they went in, with the user bits.
TEST (JamContinuously, PassesTheBinaryGroupFlags)
{
    LtcSignalOptions o;
    o.rate = Rate::fps30;
    o.numFrames = 300;
    o.damage = [] (int, LTCFrame& f) {
        f.binary_group_flag_bit0 = 1;
        f.binary_group_flag_bit1 = 1;
        f.user1 = 7;
    };
    const auto frames = decodeOutput (jammed (makeLtc (o), PluginProjectAudioProcessor::GeneratorMode::jamContinuous, 256), 48000.0);
    ASSERT_GT (frames.size(), 200u);
    for (size_t i = frames.size() - 100; i < frames.size(); ++i)
    {
        EXPECT_EQ (frames[i].bits.binary_group_flag_bit0, 1u) << frames[i].time.toString();
        EXPECT_EQ (frames[i].bits.binary_group_flag_bit1, 1u) << frames[i].time.toString();
        EXPECT_EQ (frames[i].bits.user1, 7u);
    }
}

// One frame recorded with the wrong minutes never shows on the panel: it waits for
// a second frame to confirm it, which never comes.
TEST (Panel, NeverShowsOneMisreadFrame)
{
    LtcSignalOptions o;
    o.rate = Rate::fps25;
    o.start = { 1, 0, 0, 0 };
    o.numFrames = 100;
    o.damage = wrongMinutes (50, 37);
    const auto signal = makeLtc (o);

    PluginProjectAudioProcessor processor;
    Harness harness (processor);
    harness.prepare (48000.0, 64);
    harness.run (signal.samples, fixedBlocks (64));

    bool sawTheFrame = false;
    for (const auto& f : harness.recording.frames)
        sawTheFrame = sawTheFrame || f.time.minutes == 37;
    ASSERT_TRUE (sawTheFrame) << "the decoder read the damaged frame";
    for (const auto& b : harness.recording.blocks)
        EXPECT_EQ (b.shown.minutes, 0) << "shown " << b.shown.toString() << " after sample " << b.endSample;
}

struct DeviceCase
{
    const char* name;
    int64_t clockJump;     // samples the device's clock moves on by after 3 s
    int64_t delayBefore;   // the output delay before and after 3 s
    int64_t delayAfter;
};

class DeviceTrouble : public ::testing::TestWithParam<DeviceCase>
{};

// Quarter frames while the device's clock jumps on, the input in between lost (a
// suspended server), or its output delay grows (a longer period): never more than a
// sequence and a full frame in one block (seconds of stale quarter frames once went
// out at once), never a piece that begins no sequence, no relocation (the freewheel
// covers the gap and the code comes back on its count), and the stream in line.
TEST_P (DeviceTrouble, NoBurstNoBrokenSequence)
{
    const auto& c = GetParam();
    // The input the device lost while its clock moved on is not in what it delivers.
    auto signal = code (Rate::fps25, { 2, 0, 0, 0 }, 12.0);
    signal.samples.erase (signal.samples.begin() + 3 * 48000, signal.samples.begin() + 3 * 48000 + c.clockJump);
    PluginProjectAudioProcessor processor;
    processor.setFreewheelSeconds (10.0);
    Harness harness (processor);
    harness.prepare (48000.0, 256);
    processor.setMtcOutputDelaySamples (c.delayBefore);

    bool done = false;
    harness.run (signal.samples, fixedBlocks (256),
                 [&] (int64_t blockStart) {
                     if (! done && blockStart >= 3 * 48000)
                     {
                         done = true;
                         processor.advanceSampleClock (c.clockJump);
                         processor.setMtcOutputDelaySamples (c.delayAfter);
                     }
                 });

    std::map<int64_t, int> perBlock;
    for (const auto& m : harness.recording.midi)
        ++perBlock[m.sample / 256];
    for (const auto& [block, count] : perBlock)
        EXPECT_LE (count, 9) << "block " << block;

    MtcChase chase (48000.0);
    for (auto m : harness.recording.midi)
    {
        m.sample += m.sample < 3 * 48000 ? c.delayBefore : c.delayAfter;   // as they leave the machine
        chase.add (m);
    }
    chase.finish ((int64_t) signal.samples.size() + 100000);
    EXPECT_TRUE (chase.faults.empty()) << chase.faults.front();
    EXPECT_TRUE (chase.relocations.empty()) << "relocated at " << chase.relocations.front().sample;
    ASSERT_FALSE (chase.sequences.empty());
    EXPECT_EQ (chase.sequences.back().kind, MtcChase::Sequence::Kind::inLine);
}

INSTANTIATE_TEST_SUITE_P (Cases, DeviceTrouble,
                          ::testing::Values (DeviceCase { "ClockJumpsFourSeconds", 4 * 48000, 768, 768 },
                                             DeviceCase { "ClockJumpsAFrame", 1920, 768, 768 },
                                             DeviceCase { "PeriodGrows64To2048", 0, 64 * 3, 2048 * 3 }),
                          [] (const auto& row) { return std::string (row.param.name); });
}   // namespace
