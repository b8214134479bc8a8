#pragma once

// Drives a PluginProjectAudioProcessor offline the way the host does (callback lock
// held around each block) and records what it handled and sent.

#include "PluginProcessor.h"

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace testharness
{
struct MidiEvent
{
    int64_t sample = 0;              // absolute sample index
    std::vector<uint8_t> bytes;
};

struct BlockState
{
    int64_t endSample = 0;           // first sample after the block
    Timecode shown;                  // tcHours..tcFrames after it
};

struct Recording
{
    std::vector<PluginProjectAudioProcessor::HandledFrame> frames;
    std::vector<MidiEvent> midi;
    std::vector<BlockState> blocks;  // displayed timecode after each block
    int decoderRenewals = 0;         // stalled decoders replaced between blocks
};

// Next block size; called once per block with the number of samples left.
using BlockSizer = std::function<int (int64_t remaining)>;

BlockSizer fixedBlocks (int size);
BlockSizer randomBlocks (int minSize, int maxSize, unsigned seed);

class Harness : private PluginProjectAudioProcessor::FrameObserver
{
public:
    explicit Harness (PluginProjectAudioProcessor& p) : processor (p) { processor.setFrameObserver (this); }
    ~Harness() override { processor.setFrameObserver (nullptr); }

    void prepare (double sampleRate, int maxBlockSize);

    // Feeds `input` to channel 0 (channel 1 gets `input2` if given, else silence).
    // `beforeBlock` runs before each block (may flip the MTC type, start the generator...).
    void run (const std::vector<float>& input, const BlockSizer& sizer,
              const std::function<void (int64_t blockStart)>& beforeBlock = {},
              const std::vector<float>* input2 = nullptr);

    // Runs numSamples with no input and keeps the output of channels 0 and 1.
    void runSilentCapture (int64_t numSamples, const BlockSizer& sizer, std::vector<float>& left,
                           std::vector<float>& right, int numChannels = 2);

    Recording recording;
    // When set, run() appends what the processor left on output channel 0.
    std::vector<float>* outputCapture = nullptr;
    bool extraChannelNonZero = false;   // set when a channel beyond 0 and 1 carried signal

private:
    void frameHandled (const PluginProjectAudioProcessor::HandledFrame& f) override { recording.frames.push_back (f); }
    void collect (const juce::MidiBuffer&, int64_t blockStart);

    PluginProjectAudioProcessor& processor;
    int maxBlock = 0;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
}
