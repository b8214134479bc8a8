// Measures the quarter-frame stream a receiver sees, for one minute of code at 48 kHz
// with every combination of code rate, block size and output delay listed below:
//   - quarter frames per second, against four times the code's real frame rate;
//   - offset of each sequence's piece 0 (plus the output delay) from the first sample
//     of the frame it names, in samples: mean, min, max;
//   - the largest deviation of a quarter-frame gap from the code's true spacing
//     (a quarter of its frame length), sequences included, and the number of gaps
//     more than 2 samples off;
//   - sequences that do not name the frame beginning at their piece 0.

#include "LtcSignal.h"
#include "MtcReceiver.h"
#include "ProcessorHarness.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    using namespace testsignals;

    struct Setup { Rate rate; int block; int64_t delay; };
    const Setup setups[] = {
        { Rate::fps25, 64, 0 },     { Rate::fps25, 256, 0 },     { Rate::fps25, 1024, 0 },     { Rate::fps25, 2048, 0 },
        { Rate::fps30df, 64, 0 },   { Rate::fps30df, 256, 0 },   { Rate::fps30df, 1024, 0 },   { Rate::fps30df, 2048, 0 },
        { Rate::fps24, 4096, 0 },   { Rate::fps30, 2048, 0 },
        { Rate::fps25, 1024, 2048 }, { Rate::fps30df, 1024, 2048 }, { Rate::fps30df, 256, 700 },
    };

    std::printf ("| code | block | delay | quarter frames/s (ideal) | delivered | piece 0 offset mean | min | max | worst gap deviation | gaps off by > 2 | misnamed |\n");
    std::printf ("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& s : setups)
    {
        LtcSignalOptions o;
        o.rate = s.rate;
        o.numFrames = (int) (framesPerSecond (s.rate) * 63.0);
        const auto signal = makeLtc (o);

        PluginProjectAudioProcessor processor;
        processor.setMtcOutputDelaySamples (s.delay);
        testharness::Harness h (processor);
        h.prepare (48000.0, s.block);
        h.run (signal.samples, testharness::fixedBlocks (s.block));
        const auto received = testharness::receiveQuarterFrames (h.recording.midi);
        const auto& qf = received.quarterFrameSamples;

        // One minute from the first quarter frame.
        const int64_t from = qf.front(), to = from + 48000 * 60;
        const double spacing = 48000.0 / framesPerSecond (s.rate) / 4.0;
        int count = 0, offGaps = 0;
        double worstGap = 0.0;
        for (size_t i = 0; i < qf.size() && qf[i] < to; ++i)
        {
            ++count;
            if (i == 0)
                continue;
            const double deviation = std::abs ((double) (qf[i] - qf[i - 1]) - spacing);
            worstGap = std::max (worstGap, deviation);
            offGaps += deviation > 2.0;
        }

        double sum = 0.0;
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        int sequences = 0, misnamed = 0;
        for (const auto& seq : received.sequences)
        {
            const int64_t at = seq.pieceSamples[0] + s.delay;
            if (seq.pieceSamples[0] >= to || at > signal.frames.back().firstSample)
                continue;
            const auto next = std::lower_bound (signal.frames.begin(), signal.frames.end(), at,
                                                [] (const EncodedFrame& f, int64_t x) { return f.firstSample < x; });
            auto named = next;
            if (next == signal.frames.end() || (next != signal.frames.begin() && at - (next - 1)->firstSample < next->firstSample - at))
                named = next - 1;
            const int64_t offset = at - named->firstSample;
            sum += (double) offset;
            lo = std::min (lo, offset);
            hi = std::max (hi, offset);
            ++sequences;
            misnamed += seq.time != named->time;
        }

        std::printf ("| %s | %d | %lld | %.2f | %.2f | %.2f | %lld | %lld | %.1f | %d | %d |\n", rateName (s.rate), s.block,
                     (long long) s.delay, 4.0 * framesPerSecond (s.rate), count / 60.0, sequences > 0 ? sum / sequences : 0.0,
                     (long long) lo, (long long) hi, worstGap, offGaps, misnamed);
    }
    return 0;
}
