#pragma once

// The loops the engine benchmarks time: a signal fed in device blocks to plain libltc
// (the baseline every ratio is taken against) and to the processor.

#include "LtcSignal.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <ltc.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace benchloops
{
// Ten seconds of 25 fps code from the test signal writer.
inline testsignals::LtcSignal tenSecondsOf25fps()
{
    testsignals::LtcSignalOptions o;
    o.rate = testsignals::Rate::fps25;
    o.numFrames = 25 * 10;
    return testsignals::makeLtc (o);
}

// ltc_decoder_write_float and ltc_decoder_read over `signal`, blockSize samples at a
// time, once per iteration of `state`.
inline void decodeWithLibltc (benchmark::State& state, const std::vector<float>& signal, int blockSize, double sampleRate)
{
    std::vector<float> block ((size_t) blockSize);
    LTCDecoder* decoder = ltc_decoder_create ((int) (sampleRate / 25.0), blockSize);
    ltc_off_t position = 0;
    LTCFrameExt frame;
    int64_t frames = 0;
    for (auto _ : state)
        for (size_t pos = 0; pos + (size_t) blockSize <= signal.size(); pos += (size_t) blockSize)
        {
            std::copy (signal.begin() + (std::ptrdiff_t) pos, signal.begin() + (std::ptrdiff_t) (pos + (size_t) blockSize), block.begin());
            ltc_decoder_write_float (decoder, block.data(), (size_t) blockSize, position);
            position += blockSize;
            while (ltc_decoder_read (decoder, &frame))
                ++frames;
        }
    benchmark::DoNotOptimize (frames);
    ltc_decoder_free (decoder);
    state.SetItemsProcessed (state.iterations() * (int64_t) signal.size());
}

// processBlock over `signal` on input 1 (input 2 silent), blockSize samples at a time.
inline void processInBlocks (benchmark::State& state, PluginProjectAudioProcessor& processor, const std::vector<float>& signal,
                             int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    for (auto _ : state)
        for (size_t pos = 0; pos + (size_t) blockSize <= signal.size(); pos += (size_t) blockSize)
        {
            buffer.copyFrom (0, 0, signal.data() + pos, blockSize);
            buffer.clear (1, 0, blockSize);
            processor.processBlock (buffer, midi);
        }
    benchmark::DoNotOptimize (processor.tcFrames.load());
    state.SetItemsProcessed (state.iterations() * (int64_t) signal.size());
}
}   // namespace benchloops
