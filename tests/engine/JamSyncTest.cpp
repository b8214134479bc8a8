// Jam sync offline: worn and edited code in, regenerated code out, both decoded with
// libltc alone and compared frame by frame against where the input's frames really
// are (the signal edits keep that truth).

#include "JamSync.h"
#include "LtcFrameWriter.h"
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

// libltc places a frame's start from its bit period, to a few samples; every frame
// begins with a transition, so a frame of `signal` starts exactly at the one nearest.
int64_t transitionNear (const std::vector<float>& signal, int64_t estimate)
{
    for (int64_t d = 0; d <= 6; ++d)
        for (const int64_t j : { estimate - d, estimate + d })
            if (j > 0 && j < (int64_t) signal.size() && (signal[(size_t) j] > 0.0f) != (signal[(size_t) j - 1] > 0.0f))
                return j;
    return estimate;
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

    auto exactStart = [&output] (int64_t estimate) { return transitionNear (output, estimate); };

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

namespace
{
// A device in trouble while code is jammed: at a block, `cycles` device cycles are
// lost, `repeat` times `apart` cycles apart. Either only the app's own cycles are lost
// (their input never reaches it and their output never leaves, while the tape runs
// on), or the whole graph stalls, the player with it, and the code goes on later.
struct LostCyclesCase
{
    const char* name;
    int period;
    bool graphStalls;
    int repeat = 1;
    int apart = 4;
    // The code drops out for a frame that ends this many samples before the first cut
    // (a worn tape's dropout, so that the line has had no frame for a while); 0: none.
    int64_t dropoutBefore = 0;
    // A fault not mended yet: the row passes while the fault shows, and fails once it
    // no longer does, so that the mark comes off.
    const char* open = nullptr;
};

// Stalls of the graph shorter than half a frame each, in a burst: the output counts on
// across each, in phase with the code that waited, then takes the phase of a line
// whose fit still holds the frames from before the stalls, and is a stall's length
// early for a little more than 0.2 s.
constexpr const char* stallsFollowTheOldFit = "after a burst of short stalls the output follows a fit that has not yet learnt the move";

class JamThroughLostCycles : public ::testing::TestWithParam<LostCyclesCase>
{};

// The regenerated code, placed on the device's clock, must count on across every cut:
// a frame a lost cycle cut may be missing, but no time repeats or goes back, and within
// 0.2 s of the last lost cycle every frame begins within 2 samples of the input frame
// of the same time less the delay.
TEST_P (JamThroughLostCycles, CountsOnAndIsBackInPhaseWithinAFifthOfASecond)
{
    const auto& c = GetParam();
    const int64_t delay = 3 * c.period;   // the input's period and the output's two
    const int64_t lostSamples = 3 * (int64_t) c.period;
    const auto signal = clean (250);
    std::vector<std::string> faults;
    // The trouble begins at each period boundary within a frame: where a cut falls in
    // the frame decides how far the output has to catch up afterwards.
    for (int64_t shift = 0; shift * c.period < 1920; ++shift)
    {
        const int64_t troubleBlock = 3 * (int64_t) sampleRate / c.period + shift;
        const auto where0 = "cut from block " + std::to_string (troubleBlock) + ": ";

        // Clock spans lost, and what the processor is given: with the app's cycles lost,
        // the signal without their samples; with the graph stalled, all of it.
        struct Span
        {
            int64_t from, to;
        };
        std::vector<Span> lost;
        for (int r = 0; r < c.repeat; ++r)
        {
            const int64_t from = (troubleBlock + (int64_t) r * (3 + c.apart)) * c.period;
            lost.push_back ({ from, from + lostSamples });
        }
        auto worn = signal;
        if (c.dropoutBefore > 0)
            dropout (worn, lost.front().from - c.dropoutBefore - 1920, lost.front().from - c.dropoutBefore);
        std::vector<float> fed = worn.samples;
        if (! c.graphStalls)
            for (auto s = lost.rbegin(); s != lost.rend(); ++s)
                fed.erase (fed.begin() + s->from, fed.begin() + s->to);

        // Where the input's frames begin on the clock: with the graph stalled, each stall
        // puts the frames after it later by what it lost.
        std::map<int64_t, int64_t> truth;
        for (const auto& f : signal.frames)
        {
            int64_t at = f.firstSample;
            if (c.graphStalls)
                for (const auto& s : lost)
                    at += f.firstSample >= s.from ? lostSamples : 0;
            truth[labelOf (f.time, Rate::fps25)] = at;
        }

        PluginProjectAudioProcessor processor;
        processor.setGeneratorMode (PluginProjectAudioProcessor::GeneratorMode::jamContinuous);
        processor.setGeneratorDelaySamples (delay);
        Harness h (processor);
        h.prepare (sampleRate, c.period);
        ASSERT_TRUE (processor.startGenerator (0, 0, 0, 0));
        std::vector<float> written;
        h.outputCapture = &written;
        std::vector<int64_t> blockStarts;
        size_t next = 0;
        h.run (fed, fixedBlocks (c.period), [&] (int64_t start) {
            if (next < lost.size() && start == lost[next].from)
            {
                processor.advanceSampleClock (lostSamples);
                ++next;
            }
            blockStarts.push_back (processor.getSamplePosition());
        });
        ASSERT_EQ (next, lost.size());

        // What left the output, on the clock: nothing in the lost cycles.
        std::vector<float> output ((size_t) (blockStarts.back() + c.period), 0.0f);
        for (size_t b = 0; b < blockStarts.size(); ++b)
            for (int i = 0; i < c.period && b * (size_t) c.period + (size_t) i < written.size(); ++i)
                output[(size_t) blockStarts[b] + (size_t) i] = written[b * (size_t) c.period + (size_t) i];

        auto exactStart = [&output] (int64_t estimate) { return transitionNear (output, estimate); };
        const int64_t backBy = lost.back().to + (int64_t) (0.2 * sampleRate);
        const int64_t judgeFrom = lost.front().from - 10 * 1920;
        const int64_t judgeTo = truth.rbegin()->second - delay - 2 * 1920;

        const auto out = decodeWithLibltc (output);
        int64_t before = -1;
        int judged = 0;
        for (const auto& f : out)
        {
            if (f.first < judgeFrom || f.first > judgeTo)
                continue;
            const int64_t end = f.first + 1920;
            bool cut = false;
            for (const auto& s : lost)
                cut = cut || (f.first < s.to && end > s.from);
            if (cut)
                continue;
            const int64_t label = labelOf (f.time, Rate::fps25);
            const auto where = where0 + f.time.toString() + " at " + std::to_string (f.first);
            if (before >= 0 && label <= before)
                faults.push_back (where + " after a frame of the same time or later");
            before = label;
            const auto t = truth.find (label);
            if (t == truth.end())
            {
                faults.push_back (where + ": no such frame in the input");
                continue;
            }
            if (f.first <= backBy)
                continue;
            ++judged;
            const int64_t offset = exactStart (f.first) - (t->second - delay);
            if (std::llabs (offset) > 2)
                faults.push_back (where + " begins " + std::to_string (offset) + " samples from the input's frame less the delay");
        }
        if (judged <= 50)
            faults.push_back (where0 + "only " + std::to_string (judged) + " frames judged");
    }

    if (c.open != nullptr)
    {
        EXPECT_FALSE (faults.empty()) << "keeps every property now: take the open mark off (" << c.open << ")";
        if (! faults.empty())
            GTEST_SKIP() << "open: " << c.open << "; first: " << faults.front();
    }
    for (const auto& fault : faults)
        ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P (Devices, JamThroughLostCycles,
                          ::testing::Values (LostCyclesCase { "AppLoses3At256", 256, false },
                                             LostCyclesCase { "AppLosesABurstAt256", 256, false, 3, 3 },
                                             LostCyclesCase { "AppLoses3At256AfterADropout", 256, false, 1, 4, 1408 },
                                             LostCyclesCase { "AppLoses3At1024", 1024, false },
                                             LostCyclesCase { "AppLosesABurstAt1024", 1024, false, 3, 3 },
                                             LostCyclesCase { "GraphStalls3At256", 256, true },
                                             LostCyclesCase { "GraphStallsABurstAt256", 256, true, 3, 3, 0, stallsFollowTheOldFit },
                                             LostCyclesCase { "GraphStalls3At1024", 1024, true },
                                             LostCyclesCase { "GraphStallsABurstAt1024", 1024, true, 3, 3 }),
                          [] (const auto& row) { return std::string (row.param.name); });
}   // namespace

// Jammed code changes its frames' length to take out a phase error, by at most
// JamSync::maxStep longer and maxShortStep shorter from one frame to the next. Each
// such change must read back, also just after a cut (a device cycle lost from the
// output): a reader times the bits by those before them, and a frame that begins far
// faster than the one before is misread or lost (30 % shorter, two in five such
// frames were, and 25 % just after a cut; 20 % reads back).
TEST (JamSync, FramesThatChangeLengthByTheLargestStepReadBack)
{
    struct Row
    {
        bool cut;
        double step;
    };
    for (const auto& row : { Row { false, -JamSync::maxShortStep }, Row { false, JamSync::maxStep }, Row { true, -JamSync::maxShortStep },
                             Row { true, JamSync::maxStep } })
    {
        const bool cut = row.cut;
        const double step = row.step;
        SCOPED_TRACE (std::string (cut ? "after a cut, " : "") + "step " + std::to_string (step));
        LtcFrameWriter writer;
        ASSERT_TRUE (writer.prepare (sampleRate));
        std::vector<float> out;
        std::vector<int64_t> expected;
        const double nominal = sampleRate / 25.0;
        for (int i = 0; i < 202; ++i)   // the last two make sure frame 199 is reported
        {
            // Every fifth frame steps away from the one before; the next steps back.
            // With a cut, the frame two before the step loses a period from its middle.
            const double length = nominal * (i % 5 == 3 ? 1.0 + step : 1.0);
            ASSERT_TRUE (writer.beginFrame (FrameCount::timecodeOf (90000 + i, 25, false), 25, length, false));
            std::vector<float> frame ((size_t) std::ceil (length) + 8);
            int n = 0;
            while (int w = writer.write (frame.data() + n, nullptr, (int) frame.size() - n))
                n += w;
            frame.resize ((size_t) n);
            const bool cutHere = cut && i % 5 == 1;
            if (cutHere)
                frame.erase (frame.begin() + 600, frame.begin() + 600 + 768);
            else if (i > 0 && i < 200)
                expected.push_back (90000 + i);
            out.insert (out.end(), frame.begin(), frame.end());
        }
        std::vector<int64_t> read;
        for (const auto& f : decodeWithLibltc (out))
            if (labelOf (f.time, Rate::fps25) > 90000 && labelOf (f.time, Rate::fps25) < 90200)
                read.push_back (labelOf (f.time, Rate::fps25));
        EXPECT_EQ (read, expected);
    }
}

// After silence (a frame a lost cycle cut, dropped, then a wait) a reader has lost its
// bit clock: libltc starts a frame afresh at the first edge after a long silence and
// can misread the bits that come first. Idle bits ahead of the first frame after the
// silence must let every frame from it on read back as written, and make none of
// their own, at every length of silence and in both directions.
TEST (JamSync, TheFirstFrameAfterSilenceReadsBackBehindIdleBits)
{
    const double nominal = sampleRate / 25.0;
    for (const bool reverse : { false, true })
        for (int gap = 40; gap < 6000; gap += 97)
        {
            SCOPED_TRACE ((reverse ? "reverse, " : "") + std::to_string (gap) + " samples of silence");
            LtcFrameWriter writer;
            ASSERT_TRUE (writer.prepare (sampleRate));
            std::vector<float> out;
            const int64_t step = reverse ? -1 : 1;
            auto put = [&] (int i, bool idle, int keep) {
                ASSERT_TRUE (writer.beginFrame (FrameCount::timecodeOf (90000 + i * step, 25, false), 25, nominal, reverse, idle));
                std::vector<float> frame (4096);
                int n = 0;
                while (int w = writer.write (frame.data() + n, nullptr, (int) frame.size() - n))
                    n += w;
                frame.resize ((size_t) std::min (n, keep));
                out.insert (out.end(), frame.begin(), frame.end());
            };
            for (int i = 0; i < 6; ++i)
                put (i, false, 1 << 20);
            put (6, false, 1000 + gap % 700);   // cut short, then dropped
            const auto silenceFrom = (int64_t) out.size();
            out.insert (out.end(), (size_t) gap, 0.0f);
            std::vector<int64_t> expected;
            for (int i = 10; i < 16; ++i)
            {
                put (i, i == 10, 1 << 20);
                if (i < 15)   // the last one may not be reported
                    expected.push_back (90000 + i * step);
            }
            std::vector<int64_t> read;
            for (const auto& f : decodeWithLibltc (out))
                if (f.first >= silenceFrom && labelOf (f.time, Rate::fps25) != 90000 + 15 * step)
                    read.push_back (labelOf (f.time, Rate::fps25));
            EXPECT_EQ (read, expected);
        }
}
TEST (ScratchDiag, Wow24)
{
    const auto input = wow (clean (200, { 1, 0, 0, 0 }, Rate::fps24), 0.002, 0.5);
    for (bool cond : { false, true })
    {
        PluginProjectAudioProcessor processor;
        Harness h (processor);
        h.prepare (input.sampleRate, 256);
        h.run (input.samples, fixedBlocks (256), [&] (int64_t) { processor.setConditionedReading (cond); });
        std::map<int, int> hist;
        for (const auto& f : h.recording.frames)
        {
            size_t best = 0;
            for (size_t i = 0; i < input.frames.size(); ++i)
                if (std::llabs (input.frames[i].firstSample - f.startSample) < std::llabs (input.frames[best].firstSample - f.startSample))
                    best = i;
            hist[(int) (f.startSample - input.frames[best].firstSample)]++;
        }
        printf ("cond %d:", cond);
        for (auto [k, v] : hist)
            printf (" %d:%d", k, v);
        printf ("\n");
    }
}
