// Cost of the reader's front end, as ratios against plain libltc in the same run, on
// ten seconds of 25 fps code at 48 kHz under hiss (20 dB), in blocks of 512:
//   libltc:            ltc_decoder_write_float + ltc_decoder_read on the input;
//   front end:         LtcFrontEnd::process alone, writing libltc's 8-bit samples;
//   front end+libltc:  the front end, then libltc on what it wrote (ltc_decoder_write),
//                      as the processor feeds it;
//   front end+libltc on every other sample: the same with the front end writing every
//                      other sample, as the processor feeds clean code;
//   processBlock:      the processor reading raw and with conditioned reading.
// Run: front_end_bench [--benchmark_min_time=...]; the ratios are printed at the end.

#include "LtcFrontEnd.h"
#include "LtcSignal.h"
#include "PluginProcessor.h"
#include "TapeEdits.h"

#include "../RatioReporter.h"
#include "BlockLoops.h"

#include <ltc.h>

#include <cstdio>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const testsignals::LtcSignal& signal()
{
    static const auto s = [] {
        auto ltc = benchloops::tenSecondsOf25fps();
        testsignals::addHiss (ltc, 20.0, 11);
        for (auto& x : ltc.samples)
            x = std::clamp (x, -1.0f, 1.0f);
        return ltc;
    }();
    return s;
}

void Libltc (benchmark::State& state)
{
    benchloops::decodeWithLibltc (state, signal().samples, blockSize, sampleRate);
}

void FrontEnd (benchmark::State& state)
{
    const auto& s = signal().samples;
    std::vector<uint8_t> out (blockSize);
    LtcFrontEnd frontEnd;
    frontEnd.prepare (sampleRate);
    int64_t position = 0;
    for (auto _ : state)
        for (size_t pos = 0; pos + blockSize <= s.size(); pos += blockSize)
        {
            frontEnd.process (s.data() + pos, out.data(), blockSize, position);
            position += blockSize;
            benchmark::DoNotOptimize (out.data());
        }
    state.SetItemsProcessed (state.iterations() * (int64_t) s.size());
}

void FrontEndThenLibltc (benchmark::State& state)
{
    const auto& s = signal().samples;
    const int step = (int) state.range (0);
    std::vector<uint8_t> out (blockSize);
    LtcFrontEnd frontEnd;
    frontEnd.prepare (sampleRate);
    frontEnd.setOutputStep (step);
    LTCDecoder* decoder = ltc_decoder_create ((int) (sampleRate / 25.0) / step, blockSize);
    int64_t position = 0;
    LTCFrameExt frame;
    int64_t frames = 0;
    for (auto _ : state)
        for (size_t pos = 0; pos + blockSize <= s.size(); pos += blockSize)
        {
            const int written = frontEnd.process (s.data() + pos, out.data(), blockSize, position);
            ltc_decoder_write (decoder, out.data(), (size_t) written, frontEnd.getOutputStart());
            position += blockSize;
            while (ltc_decoder_read (decoder, &frame))
                ++frames;
        }
    benchmark::DoNotOptimize (frames);
    ltc_decoder_free (decoder);
    state.SetItemsProcessed (state.iterations() * (int64_t) s.size());
}

void ProcessBlock (benchmark::State& state)
{
    PluginProjectAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setConditionedReading (state.range (0) != 0);
    benchloops::processInBlocks (state, processor, signal().samples, blockSize);
}

BENCHMARK (Libltc)->Unit (benchmark::kMillisecond);
BENCHMARK (FrontEnd)->Unit (benchmark::kMillisecond);
BENCHMARK (FrontEndThenLibltc)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (ProcessBlock)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
}   // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    const double blocks = (double) (signal().samples.size() / blockSize);
    std::printf ("\nfront end per block of %d: %.2f us, %.3f x libltc alone's\n", blockSize,
                 reporter.cpuTime["FrontEnd"] / blocks * 1000.0, reporter.ratio ("FrontEnd", "Libltc"));
    std::printf ("front end + libltc / libltc alone: %.3f\n", reporter.ratio ("FrontEndThenLibltc/1", "Libltc"));
    std::printf ("front end + libltc on every other sample / libltc alone: %.3f\n", reporter.ratio ("FrontEndThenLibltc/2", "Libltc"));
    std::printf ("processBlock conditioned / raw: %.3f\n", reporter.ratio ("ProcessBlock/1", "ProcessBlock/0"));
    benchmark::Shutdown();
    return 0;
}
