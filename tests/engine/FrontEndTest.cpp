// The reader's front end on hand-made half-bit sequences: where it puts transitions,
// and which decisions it marks as unsure.

#include "LtcFrontEnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int halfBit = 12;   // 25 fps code at 48 kHz

// Levels of a biphase signal, one entry per half-bit cell: +1 or -1, scaled by `gain`
// where a cell's gain is given.
std::vector<float> cells (const std::vector<int>& levels, float amplitude = 0.5f, int cell = halfBit)
{
    std::vector<float> out;
    for (const int l : levels)
        out.insert (out.end(), (size_t) cell, amplitude * (float) l);
    return out;
}

// Alternating bits 0 and 1 as biphase mark: 0 = one level for two cells, 1 = two levels.
std::vector<int> biphase (int bits, int startLevel = 1)
{
    std::vector<int> levels;
    int level = startLevel;
    for (int b = 0; b < bits; ++b)
    {
        level = -level;   // every bit starts with a transition
        levels.push_back (level);
        if (b % 2 == 1)
            level = -level;   // a 1 has one in the middle
        levels.push_back (level);
    }
    return levels;
}

struct Run
{
    std::vector<float> out;
    std::vector<int64_t> inputEdges, outputEdges;
};

Run run (LtcFrontEnd& fe, const std::vector<float>& in)
{
    Run r;
    r.out.resize (in.size());
    const int written = fe.process (in.data(), r.out.data(), (int) in.size(), 0);
    r.out.resize ((size_t) written);
    for (size_t i = 1; i < in.size(); ++i)
        if ((in[i] > 0) != (in[i - 1] > 0))
            r.inputEdges.push_back ((int64_t) i);
    // Output sample j shows the input of j + (in.size() - written) - delay.
    const int64_t shift = (int64_t) in.size() - written - fe.getDelaySamples();
    for (size_t j = 1; j < r.out.size(); ++j)
        if (r.out[j] != r.out[j - 1])
            r.outputEdges.push_back ((int64_t) j + shift);
    return r;
}

TEST (FrontEnd, PutsEachTransitionWhereTheInputHasIt)
{
    for (const float amplitude : { 0.5f, 0.001f })   // -6 dBFS and -60 dBFS
    {
        LtcFrontEnd fe;
        fe.prepare (sampleRate);
        const auto r = run (fe, cells (biphase (400), amplitude));
        // The last transitions are still inside the delay.
        ASSERT_GE (r.outputEdges.size() + 4, r.inputEdges.size()) << amplitude;
        for (size_t i = 0; i < r.outputEdges.size() && i < r.inputEdges.size(); ++i)
            ASSERT_EQ (r.outputEdges[i], r.inputEdges[i]) << i << " at " << amplitude;
        EXPECT_NEAR (fe.getHalfBitSamples(), halfBit, 0.5);
        EXPECT_NEAR (fe.getLevelDb(), 20.0 * std::log10 (amplitude), 0.5);
        EXPECT_FALSE (fe.ambiguousBetween (0, (int64_t) (400 * 2 * halfBit))) << amplitude;
    }
}

// Unsure decisions are marked where they happened, and only there.
TEST (FrontEnd, MarksUnsureDecisionsWhereTheyAre)
{
    struct Case
    {
        const char* name;
        std::function<void (std::vector<float>&)> damage;
        int64_t from, to;   // where a mark must be; none outside [from - 2 cells, to + 2 cells]
    };
    const int64_t at = 200 * 2 * halfBit;   // a bit boundary well after the period is known
    const int64_t one = at + 3 * halfBit;   // the second half of the 1 after it
    const std::vector<Case> cases = {
        { "a half-bit between two transitions that barely leaves zero", [=] (auto& s) { for (int64_t i = one; i < one + halfBit; ++i) s[(size_t) i] *= 0.03f; }, one, one + halfBit },
        { "a transition moved by half a half-bit", [=] (auto& s) { for (int64_t i = at; i < at + halfBit / 2; ++i) s[(size_t) i] = s[(size_t) (at - 1)]; }, at, at + halfBit },
        { "a gap of four half-bits", [=] (auto& s) { for (int64_t i = at; i < at + 4 * halfBit; ++i) s[(size_t) i] = 0.0f; }, at, at + 4 * halfBit },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto in = cells (biphase (400));
        c.damage (in);
        LtcFrontEnd fe;
        fe.prepare (sampleRate);
        run (fe, in);
        EXPECT_TRUE (fe.ambiguousBetween (c.from - halfBit, c.to + halfBit));
        EXPECT_FALSE (fe.ambiguousBetween (0, c.from - 2 * halfBit));
        EXPECT_FALSE (fe.ambiguousBetween (c.to + 3 * halfBit, (int64_t) in.size()));
    }
}
}   // namespace

// The output does not depend on how the input is cut into blocks (the front end works in
// chunks of its own, and hands fast code on sample by sample), nor on the form it is
// written in: the 8-bit output is the float output as libltc converts it. On noisy code
// that slows, turns fast (passed on as it came) and slows again, so the period and the
// window change inside a chunk.
TEST (FrontEnd, OutputIsTheSameHoweverTheInputIsCut)
{
    std::vector<float> in = cells (biphase (300));
    for (const auto& part : { cells (biphase (400), 0.5f, 3), cells (biphase (300), 0.5f, 7), cells (biphase (300)) })
        in.insert (in.end(), part.begin(), part.end());
    std::mt19937 rng (3);
    std::normal_distribution<float> hiss (0.0f, 0.05f);
    for (auto& x : in)
        x += hiss (rng);

    const auto conditioned = [&in] (int blockSize, auto sample) {
        LtcFrontEnd fe;
        fe.prepare (sampleRate);
        std::vector<decltype (sample)> out (in.size());
        int written = 0;
        for (size_t at = 0; at < in.size(); at += (size_t) blockSize)
        {
            const int n = (int) std::min<size_t> ((size_t) blockSize, in.size() - at);
            written += fe.process (in.data() + at, out.data() + written, n, (int64_t) at);
        }
        out.resize ((size_t) written);
        return out;
    };
    const auto whole = conditioned ((int) in.size(), 0.0f);
    LtcFrontEnd prepared;
    prepared.prepare (sampleRate);
    ASSERT_EQ (whole.size() + (size_t) prepared.getDelaySamples(), in.size());
    for (const int blockSize : { 1, 5, 63, 64, 65, 512 })
    {
        SCOPED_TRACE (blockSize);
        const auto cut = conditioned (blockSize, 0.0f);
        ASSERT_EQ (cut.size(), whole.size());
        for (size_t i = 0; i < cut.size(); ++i)
            ASSERT_EQ (cut[i], whole[i]) << "sample " << i;

        const auto bytes = conditioned (blockSize, (uint8_t) 0);
        for (size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ ((int) bytes[i], (int) (uint8_t) (int) (whole[i] * 127.0f + 128.0f)) << "sample " << i;

        // Every other sample: those of the even input positions, each call's output
        // starting where the last one's ended.
        LtcFrontEnd fe;
        fe.prepare (sampleRate);
        fe.setOutputStep (2);
        std::vector<float> halved (in.size());
        int written = 0;
        int64_t first = -1;
        for (size_t at = 0; at < in.size(); at += (size_t) blockSize)
        {
            const int n = (int) std::min<size_t> ((size_t) blockSize, in.size() - at);
            const int w = fe.process (in.data() + at, halved.data() + written, n, (int64_t) at);
            if (w == 0)
                continue;
            if (first < 0)
                first = fe.getOutputStart();
            ASSERT_EQ (fe.getOutputStart(), first + written);
            written += w;
        }
        ASSERT_EQ (first, 0);
        ASSERT_EQ ((size_t) written, (whole.size() + 1) / 2);
        for (int k = 0; k < written; ++k)
            ASSERT_EQ (halved[(size_t) k], whole[(size_t) (2 * k)]) << "sample " << 2 * k;
    }
}
