// Measures the quarter-frame stream a receiver sees: quarter frames per second and
// gaps longer than 1.5 quarter-frame periods per minute, for one minute of code at
// 48 kHz with every combination of code rate and block size listed below.

#include "LtcSignal.h"
#include "MtcReceiver.h"
#include "ProcessorHarness.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    using namespace TestSignals;

    struct Setup { Rate rate; int block; };
    const Setup setups[] = { { Rate::fps25, 256 }, { Rate::fps25, 1024 }, { Rate::fps30, 2048 },
                             { Rate::fps30df, 256 }, { Rate::fps24, 4096 }, { Rate::fps30df, 2048 } };

    std::printf ("| code | block | quarter frames/s (ideal) | delivered | irregular gaps per minute |\n");
    std::printf ("|---|---|---|---|---|\n");
    for (const auto& s : setups)
    {
        LtcSignalOptions o;
        o.rate = s.rate;
        o.numFrames = (int) (framesPerSecond (s.rate) * 63.0);
        const auto signal = makeLtc (o);

        PluginProjectAudioProcessor processor;
        TestHarness::Harness h (processor);
        h.prepare (48000.0, s.block);
        h.run (signal.samples, TestHarness::fixedBlocks (s.block));
        const auto received = TestHarness::receiveQuarterFrames (h.recording.midi);
        const auto& qf = received.quarterFrameSamples;

        // One minute from the first quarter frame.
        const int64_t from = qf.front(), to = from + 48000 * 60;
        const double period = 48000.0 / nominalFps (s.rate) / 4.0;
        int count = 0, gaps = 0;
        for (size_t i = 0; i < qf.size() && qf[i] < to; ++i)
        {
            ++count;
            if (i > 0 && (double) (qf[i] - qf[i - 1]) > 1.5 * period)
                ++gaps;
        }
        std::printf ("| %s | %d | %.1f | %.1f | %d |\n", rateName (s.rate), s.block,
                     4.0 * framesPerSecond (s.rate), count / 60.0, gaps);
    }
    return 0;
}
