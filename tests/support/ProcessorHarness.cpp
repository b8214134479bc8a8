/*
 * Pushes samples through a processor block by block and stores what comes out. prepare has to come
 * first: maxBlock is 0 until then, so blocks would be empty and the loops would not end. run and
 * runSilentCapture both ask the sizer for a length, process under the callback lock and pass the
 * MIDI to collect. The recording grows across calls, since nothing here clears it.
 */
#include "ProcessorHarness.h"

#include <algorithm>

namespace testharness
{
BlockSizer fixedBlocks (int size)
{
    return [size] (int64_t remaining) { return (int) std::min<int64_t> (size, remaining); };
}

BlockSizer randomBlocks (int minSize, int maxSize, unsigned seed)
{
    // Copies of the returned sizer share this generator through the pointer, so a copy carries on
    // the sequence instead of repeating it. The pointer also lets the lambda, whose captures are
    // const, advance the generator.
    auto rng = std::make_shared<std::mt19937> (seed);
    return [=] (int64_t remaining)
    {
        std::uniform_int_distribution<int> d (minSize, maxSize);
        return (int) std::min<int64_t> (d (*rng), remaining);
    };
}

void Harness::prepare (double sampleRate, int maxBlockSize)
{
    maxBlock = maxBlockSize;
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    processor.prepareToPlay (sampleRate, maxBlockSize);
    buffer.setSize (2, maxBlockSize);
    midi.ensureSize (8192);
}

void Harness::collect (const juce::MidiBuffer& m, int64_t blockStart)
{
    for (const auto metadata : m)
    {
        const auto* data = metadata.data;
        // Event positions count from the start of the block: 10 in a block that begins at 512 is
        // recorded as 522. The bytes are copied because metadata only points into the MIDI buffer.
        recording.midi.push_back ({ blockStart + metadata.samplePosition,
                                    std::vector<uint8_t> (data, data + metadata.numBytes) });
    }
}

void Harness::run (const std::vector<float>& input, const BlockSizer& sizer,
                   const std::function<void (int64_t)>& beforeBlock, const std::vector<float>* input2)
{
    const auto total = (int64_t) input.size();
    for (int64_t pos = 0; pos < total;)
    {
        // A sizer may ask for more than was prepared (1000 against 512 gives 512), but it must
        // return at least 1 or pos stays where it is.
        const int n = std::min (sizer (total - pos), maxBlock);
        const int64_t blockStart = processor.getSamplePosition();
        if (beforeBlock)
            beforeBlock (blockStart);

        // The last argument keeps the existing allocation when a block needs no more room than it
        // has.
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, input.data() + pos, n);
        // input2 must be at least as long as input, because the same range is read from both.
        if (input2 != nullptr)
            buffer.copyFrom (1, 0, input2->data() + pos, n);
        else
            buffer.clear (1, 0, n);

        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (buffer, midi);
        }
        collect (midi, blockStart);
        if (outputCapture != nullptr)
            outputCapture->insert (outputCapture->end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        if (processor.renewStalledDecoder())   // between blocks, as the offline decoder does
            ++recording.decoderRenewals;
        recording.blocks.push_back ({ blockStart + n, { processor.tcHours.load(), processor.tcMinutes.load(),
                                                        processor.tcSeconds.load(), processor.tcFrames.load() } });
        pos += n;
    }
}

void Harness::runSilentCapture (int64_t numSamples, const BlockSizer& sizer, std::vector<float>& left,
                                std::vector<float>& right, int numChannels)
{
    // numChannels must be at least 2, since channel 1 is read below whatever the count.
    juce::AudioBuffer<float> b (numChannels, maxBlock);
    for (int64_t pos = 0; pos < numSamples;)
    {
        const int n = std::min (sizer (numSamples - pos), maxBlock);
        const int64_t blockStart = processor.getSamplePosition();
        b.setSize (numChannels, n, false, false, true);
        b.clear();
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (b, midi);
        }
        collect (midi, blockStart);
        left.insert (left.end(), b.getReadPointer (0), b.getReadPointer (0) + n);
        right.insert (right.end(), b.getReadPointer (1), b.getReadPointer (1) + n);
        for (int ch = 2; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                if (b.getSample (ch, i) != 0.0f)
                    extraChannelNonZero = true;
        pos += n;
    }
}
}
