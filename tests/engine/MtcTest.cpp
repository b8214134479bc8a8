// MIDI Time Code output: message bytes, full-frame mode, and the quarter-frame stream
// as a receiver assembles it, at every block size.

#include "LtcSignal.h"
#include "MtcMessages.h"
#include "MtcReceiver.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace TestSignals;
using namespace TestHarness;

namespace
{
struct MessageCase
{
    Timecode time;
    int rateCode;
    std::vector<uint8_t> fullFrame;
    std::vector<uint8_t> quarterFrames;
};

std::vector<uint8_t> fullFrameBytes (const Timecode& t, int rateCode)
{
    std::vector<uint8_t> out (Mtc::fullFrameLength);
    Mtc::fullFrame (out.data(), t.hours, t.minutes, t.seconds, t.frames, rateCode);
    return out;
}

std::vector<uint8_t> quarterFrameBytes (const Timecode& t, int rateCode)
{
    std::vector<uint8_t> out;
    for (int piece = 0; piece < 8; ++piece)
        out.push_back (Mtc::quarterFrameData (piece, t.hours, t.minutes, t.seconds, t.frames, rateCode));
    return out;
}

Timecode timeOf (const PluginProjectAudioProcessor::HandledFrame& f) { return { f.hours, f.minutes, f.seconds, f.frames }; }

// Piece 0 follows the reported end of the frame that starts the sequence by this much.
constexpr int64_t reportMargin = 4;
} // namespace

TEST (MtcMessages, Bytes)
{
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
        SCOPED_TRACE (c.time.text() + " rate " + std::to_string (c.rateCode));
        EXPECT_EQ (fullFrameBytes (c.time, c.rateCode), c.fullFrame);
        EXPECT_EQ (quarterFrameBytes (c.time, c.rateCode), c.quarterFrames);
    }
}

// Full-frame mode: one SysEx per decoded frame at the block's first sample, carrying
// rate code 0 until the rate is known; no quarter frame at all.
TEST (MtcFullFrame, OneMessagePerFrame)
{
    LtcSignalOptions o;
    o.start = { 1, 2, 2, 20 };
    o.numFrames = 20;
    const auto signal = makeLtc (o);

    PluginProjectAudioProcessor processor;
    processor.sendFullFrameMtc = true;
    Harness h (processor);
    h.prepare (48000.0, 256);
    h.run (signal.samples, fixedBlocks (256));

    const auto& frames = h.recording.frames;
    const auto& midi = h.recording.midi;
    ASSERT_EQ (midi.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const int rate = frames[i].detectedFps == 25 ? 1 : 0;
        EXPECT_EQ (midi[i].bytes, fullFrameBytes (timeOf (frames[i]), rate)) << timeOf (frames[i]).text();
        EXPECT_EQ (midi[i].sample % 256, 0);
        EXPECT_LE (midi[i].sample, frames[i].endSample + 1);
        EXPECT_GT (midi[i].sample + 256, frames[i].endSample);
    }
    const std::vector<uint8_t> expected = { 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7 };
    EXPECT_TRUE (std::any_of (midi.begin(), midi.end(), [&] (const MidiEvent& e) { return e.bytes == expected; }));
}

//==============================================================================
struct StreamCase
{
    Rate rate;
    double sampleRate;
};

std::string streamCaseName (const ::testing::TestParamInfo<StreamCase>& info)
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

    Recording run (const BlockSizer& sizer, int maxBlock)
    {
        PluginProjectAudioProcessor processor;
        Harness h (processor);
        h.prepare (signal.sampleRate, maxBlock);
        h.run (signal.samples, sizer);
        return h.recording;
    }

    double period() const { return GetParam().sampleRate / nominalFps (GetParam().rate) / 4.0; }

    LtcSignal signal;
};

// What a receiver assembles: every sequence is one real decoded time (the frame that
// started it), pieces exactly one period apart, piece 0 right after that frame ends,
// no two sequences with the same time, nothing after the code stops.
TEST_P (QuarterFrameStream, ReceiverAssemblesRealTimes)
{
    for (int blockSize : { 64, 256, 512, 1024, 2048 })
    {
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        const auto rec = run (fixedBlocks (blockSize), blockSize);
        const auto received = receiveQuarterFrames (rec.midi);
        EXPECT_TRUE (received.faults.empty()) << received.faults.front();
        ASSERT_GT (received.sequences.size(), 10u);

        std::set<int64_t> times;
        for (const auto& seq : received.sequences)
        {
            // The frame that started the sequence.
            const auto starter = std::find_if (rec.frames.begin(), rec.frames.end(),
                                               [&] (const auto& f) { return f.endSample + 1 + reportMargin == seq.pieceSamples[0]; });
            ASSERT_NE (starter, rec.frames.end()) << "sequence at " << seq.pieceSamples[0];
            EXPECT_EQ (seq.time, timeOf (*starter));
            EXPECT_EQ (seq.rateCode, starter->mtcRateCode);
            EXPECT_EQ (starter->detectedFps, nominalFps (GetParam().rate));

            for (int k = 1; k < 8; ++k)
                EXPECT_NEAR ((double) (seq.pieceSamples[(size_t) k] - seq.pieceSamples[0]), k * period(), 1.0);

            const auto t = seq.time;
            EXPECT_TRUE (times.insert (((t.hours * 60 + t.minutes) * 60 + t.seconds) * 30 + t.frames).second)
                << "time sent twice: " << t.text();
        }

        // Each sequence starts at the first frame that ends after the previous sequence's piece 7.
        for (size_t i = 1; i < received.sequences.size(); ++i)
        {
            const auto lastPiece = received.sequences[i - 1].pieceSamples[7];
            const auto first = std::find_if (rec.frames.begin(), rec.frames.end(),
                                             [&] (const auto& f) { return f.endSample >= lastPiece; });
            ASSERT_NE (first, rec.frames.end());
            EXPECT_EQ (received.sequences[i].pieceSamples[0], first->endSample + 1 + reportMargin);
        }

        // Nothing before the rate is known, nothing after the code stops and the last sequence ends.
        const auto firstKnown = std::find_if (rec.frames.begin(), rec.frames.end(), [] (const auto& f) { return f.detectedFps > 0; });
        ASSERT_NE (firstKnown, rec.frames.end());
        EXPECT_EQ (received.quarterFrameSamples.front(), firstKnown->endSample + 1 + reportMargin);
        EXPECT_EQ (received.quarterFrameSamples.size() % 8, 0u);
        EXPECT_LE (received.quarterFrameSamples.back(), signal.frames.back().lastSample + 2 * 4 * period());
    }
}

// The stream does not depend on how the audio is cut into blocks.
TEST_P (QuarterFrameStream, IdenticalAtEveryBlockSize)
{
    const auto reference = run (fixedBlocks (512), 512).midi;
    ASSERT_FALSE (reference.empty());

    auto same = [&] (const std::vector<MidiEvent>& m)
    {
        if (m.size() != reference.size())
            return ::testing::AssertionFailure() << m.size() << " messages instead of " << reference.size();
        for (size_t i = 0; i < m.size(); ++i)
            if (m[i].sample != reference[i].sample || m[i].bytes != reference[i].bytes)
                return ::testing::AssertionFailure() << "message " << i << " at " << m[i].sample << " instead of " << reference[i].sample;
        return ::testing::AssertionSuccess();
    };

    for (int blockSize : { 32, 64, 256, 1024, 2048, 4096 })
        EXPECT_TRUE (same (run (fixedBlocks (blockSize), blockSize).midi)) << "block " << blockSize;
    for (unsigned seed : { 1u, 2u })
        EXPECT_TRUE (same (run (randomBlocks (1, 3000, seed), 3000).midi)) << "random blocks, seed " << seed;
}

// Steady code gives a continuous stream at four quarter frames per frame of the code:
// no gap longer than 1.5 periods once the first sequence has started.
TEST_P (QuarterFrameStream, ContinuousAtTheCodeRate)
{
    for (int blockSize : { 256, 1024, 2048 })
    {
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        const auto received = receiveQuarterFrames (run (fixedBlocks (blockSize), blockSize).midi);
        const auto& qf = received.quarterFrameSamples;
        ASSERT_GT (qf.size(), 100u);

        int irregular = 0;
        for (size_t i = 1; i < qf.size(); ++i)
            if ((double) (qf[i] - qf[i - 1]) > 1.5 * period())
                ++irregular;
        EXPECT_EQ (irregular, 0);

        // Whole sequences only: from the first piece 0 to the last piece 0.
        const auto& seqs = received.sequences;
        const double spanSeconds = (double) (seqs.back().pieceSamples[0] - seqs.front().pieceSamples[0]) / GetParam().sampleRate;
        const double rate = 8.0 * (double) (seqs.size() - 1) / spanSeconds;
        EXPECT_NEAR (rate / (4.0 * framesPerSecond (GetParam().rate)), 1.0, 0.001);
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndSampleRates, QuarterFrameStream,
                          ::testing::Values (StreamCase { Rate::fps24, 48000.0 }, StreamCase { Rate::fps25, 48000.0 },
                                             StreamCase { Rate::fps30, 48000.0 }, StreamCase { Rate::fps30df, 48000.0 },
                                             StreamCase { Rate::fps24, 44100.0 }, StreamCase { Rate::fps25, 44100.0 },
                                             StreamCase { Rate::fps30, 44100.0 }, StreamCase { Rate::fps30df, 44100.0 },
                                             StreamCase { Rate::fps25, 96000.0 }, StreamCase { Rate::fps30df, 96000.0 },
                                             StreamCase { Rate::fps24, 96000.0 }, StreamCase { Rate::fps30, 96000.0 }),
                          streamCaseName);

// Code played 5 % fast or slow: the stream stays continuous and every assembled time
// is a real decoded time.
TEST (QuarterFrameVarispeed, StaysContinuous)
{
    LtcSignalOptions o;
    o.start = { 10, 0, 0, 0 };
    o.numFrames = 25 * 6;
    const auto nominal = makeLtc (o);

    for (double speed : { 0.95, 1.05 })
    {
        SCOPED_TRACE (speed);
        const auto signal = varispeed (nominal, speed);
        PluginProjectAudioProcessor processor;
        Harness h (processor);
        h.prepare (48000.0, 512);
        h.run (signal.samples, fixedBlocks (512));

        const auto received = receiveQuarterFrames (h.recording.midi);
        EXPECT_TRUE (received.faults.empty());
        ASSERT_GT (received.sequences.size(), 20u);

        for (const auto& seq : received.sequences)
            EXPECT_TRUE (std::any_of (h.recording.frames.begin(), h.recording.frames.end(),
                                      [&] (const auto& f) { return timeOf (f) == seq.time; })) << seq.time.text();

        const auto& qf = received.quarterFrameSamples;
        const double codePeriod = 48000.0 / (25.0 * speed) / 4.0;
        for (size_t i = 1; i < qf.size(); ++i)
            EXPECT_LE ((double) (qf[i] - qf[i - 1]), 1.5 * codePeriod) << "at " << qf[i];
    }
}

// Switching to full frames mid-sequence holds the remaining pieces back; switching
// back resumes the held sequence with its next piece, whole and in order.
TEST (QuarterFrameModes, SwitchingHoldsAndResumes)
{
    LtcSignalOptions o;
    o.start = { 0, 0, 0, 20 };
    o.numFrames = 100;
    const auto signal = makeLtc (o);

    PluginProjectAudioProcessor processor;
    Harness h (processor);
    h.prepare (48000.0, 256);

    const int64_t switchToFull = 256 * 80, switchBack = 256 * 160;
    h.run (signal.samples, fixedBlocks (256), [&] (int64_t blockStart)
           { processor.sendFullFrameMtc = blockStart >= switchToFull && blockStart < switchBack; });

    std::vector<MidiEvent> quarter, full;
    for (const auto& e : h.recording.midi)
        (e.bytes[0] == 0xF1 ? quarter : full).push_back (e);

    for (const auto& e : quarter)
        EXPECT_TRUE (e.sample < switchToFull || e.sample >= switchBack) << e.sample;
    for (const auto& e : full)
        EXPECT_TRUE (e.sample >= switchToFull && e.sample < switchBack) << e.sample;
    EXPECT_FALSE (full.empty());

    // The pieces around the switch still assemble into real times.
    const auto received = receiveQuarterFrames (quarter);
    for (const auto& seq : received.sequences)
        EXPECT_TRUE (std::any_of (h.recording.frames.begin(), h.recording.frames.end(),
                                  [&] (const auto& f) { return timeOf (f) == seq.time; })) << seq.time.text();
}
