// Speed of the timecode engine, as ratios against plain libltc in the same run:
//   decode:   processBlock (mix, decode, frame handling, quarter frames) vs
//             ltc_decoder_write_float + ltc_decoder_read on the same signal;
//   generate: processBlock while generating vs an encode-and-convert loop;
//   cli:      tachyframe-cli decode of a 10-minute 48 kHz mono 16-bit file, as a
//             real-time factor.
// Run: tachyframe_bench [--benchmark_min_time=...]; the ratios are printed at the end.

#include "CliCommands.h"
#include "LtcSignal.h"
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "../RatioReporter.h"
#include "BlockLoops.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace
{
// Every benchmark here uses this rate and block size, so both sides of each ratio handle the same
// amount of audio per step.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The signal is built on the first call and then shared by both decode benchmarks. Each calls this
// before its timing loop starts, so building it is not measured.
const testsignals::LtcSignal& signal()
{
    static const auto s = benchloops::tenSecondsOf25fps();
    return s;
}

void DecodeRawLibltc (benchmark::State& state)
{
    benchloops::decodeWithLibltc (state, signal().samples, blockSize, sampleRate);
}

void DecodeProcessBlock (benchmark::State& state)
{
    // A new processor per run carries no lock or timecode over from an earlier one. prepareToPlay
    // must come before the blocks, since without it there is no decoder to measure.
    PluginProjectAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    benchloops::processInBlocks (state, processor, signal().samples, blockSize);
}

constexpr int64_t generatedSamples = 48000 * 10;

void GenerateRawLibltc (benchmark::State& state)
{
    // At 48000 Hz and 25 fps one encoded frame is 1920 samples, which does not divide evenly into
    // blocks of 512.
    LTCEncoder* encoder = ltc_encoder_create (sampleRate, 25.0, LTC_TV_625_50, 0);
    ltc_encoder_set_filter (encoder, 0);
    ltc_encoder_set_volume (encoder, -3.0);
    std::vector<float> left (blockSize), right (blockSize);
    ltcsnd_sample_t* samples = nullptr;
    // These outlive the block loop: left8 counts encoded samples not yet copied out and readPos is
    // the next one to read, so a frame can span several blocks.
    int left8 = 0, readPos = 0;

    for (auto _ : state)
    {
        // Only whole blocks run: 937 of them, 479744 samples. GenerateProcessBlock has the same
        // bound, so the two do equal work.
        for (int64_t done = 0; done + blockSize <= generatedSamples; done += blockSize)
        {
            for (int i = 0; i < blockSize;)
            {
                if (left8 == 0)
                {
                    // Reached only when the previous frame is used up, because encoding reuses the
                    // buffer that samples points into. The final 1 flushes it, so the next frame
                    // starts at its beginning. Incrementing after encoding lets the starting
                    // timecode go out first.
                    ltc_encoder_encode_frame (encoder);
                    left8 = ltc_encoder_get_bufferptr (encoder, &samples, 1);
                    readPos = 0;
                    ltc_encoder_inc_timecode (encoder);
                }
                // Takes what the block still needs or what the frame still has, whichever is
                // smaller. The first three blocks take 512 each; the fourth takes the last 384,
                // then 128 from a new frame.
                const int count = std::min (blockSize - i, left8);
                // Unsigned 8-bit samples are centred on 128: 128 becomes 0.0, 255 becomes 1.0 and
                // 1 becomes -1.0.
                for (int k = 0; k < count; ++k)
                    left[(size_t) (i + k)] = ((float) samples[readPos + k] - 128.0f) * (1.0f / 127.0f);
                std::copy (left.begin() + i, left.begin() + i + count, right.begin() + i);
                readPos += count;
                left8 -= count;
                i += count;
            }
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
    }
    ltc_encoder_free (encoder);
    state.SetItemsProcessed (state.iterations() * generatedSamples);
}

// Without prepareToPlay the processor has no decoder, so this measures the generator's
// output fill and the block's bookkeeping only.
void GenerateProcessBlock (benchmark::State& state)
{
    PluginProjectAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.generatorRateIndex = 1;
    // Hours, minutes, seconds and frames, all zero. Called once, so the generator runs on through
    // all iterations.
    processor.startGenerator (0, 0, 0, 0);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        for (int64_t done = 0; done + blockSize <= generatedSamples; done += blockSize)
        {
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }
    state.SetItemsProcessed (state.iterations() * generatedSamples);
}

// Reports every write as successful while discarding it, so the stream stays good and the CLI's
// output costs almost nothing.
class NullBuffer : public std::streambuf
{
protected:
    int overflow (int c) override { return c; }
    std::streamsize xsputn (const char*, std::streamsize n) override { return n; }
};

void CliDecodeTenMinutes (benchmark::State& state)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tachyframe-bench-10min.wav");
    constexpr int64_t seconds = 600;
    // An existing file is reused as it stands, so changes to the options below take effect only
    // after it is deleted.
    if (! file.existsAsFile())
    {
        testsignals::LtcSignalOptions o;
        o.numFrames = 25 * (int) seconds;
        const auto ltc = testsignals::makeLtc (o);
        juce::WavAudioFormat wav;
        // The writer is destroyed at the end of this block, which completes the WAV header and
        // closes the file before decoding starts.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 16, {}, 0));
        const float* channels[] = { ltc.samples.data() };
        writer->writeFromFloatArrays (channels, 1, (int) ltc.samples.size());
    }

    NullBuffer nullBuffer;
    std::ostream out (&nullBuffer);
    std::ostringstream err;
    for (auto _ : state)
        if (TachyframeCli::run ({ "decode", file.getFullPathName() }, out, err) != 0)
            state.SkipWithError ("decode failed");

    // A rate counter is divided by the measured time: three iterations give 1800 seconds of audio,
    // so 1.2 s in total would read as 1500.
    state.counters["realtime_factor"] = benchmark::Counter ((double) seconds * (double) state.iterations(),
                                                            benchmark::Counter::kIsRate);
}

BENCHMARK (DecodeRawLibltc)->Unit (benchmark::kMillisecond);
BENCHMARK (DecodeProcessBlock)->Unit (benchmark::kMillisecond);
BENCHMARK (GenerateRawLibltc)->Unit (benchmark::kMillisecond);
BENCHMARK (GenerateProcessBlock)->Unit (benchmark::kMillisecond);
// The fixed iteration count becomes part of the benchmark's name, and main looks the counter up
// under "iterations:3". Change both together.
BENCHMARK (CliDecodeTenMinutes)->Unit (benchmark::kMillisecond)->Iterations (3);

} // namespace

int main (int argc, char** argv)
{
    // Stays alive until main returns, so JUCE is initialised for every processor and CLI run.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    auto ratio = [&] (const char* a, const char* b) { return reporter.ratio (a, b); };
    std::printf ("\nratio decode   processBlock / raw libltc: %.3f (target <= 1.15)\n", ratio ("DecodeProcessBlock", "DecodeRawLibltc"));
    std::printf ("ratio generate processBlock / raw libltc: %.3f (target <= 1.2)\n", ratio ("GenerateProcessBlock", "GenerateRawLibltc"));
    std::printf ("cli decode of 10 min @48 kHz: %.0fx real time (target >= 1500x)\n",
                 reporter.counters["CliDecodeTenMinutes/iterations:3/realtime_factor"]);
    benchmark::Shutdown();
    return 0;
}
