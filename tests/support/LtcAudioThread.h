#pragma once

// The audio side of the concurrency tests: a thread that feeds a signal, looped, to
// processBlock under the callback lock, as the host does, until it is stopped.

#include "PluginProcessor.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class LtcAudioThread
{
public:
    // afterBlock, if set, sees each block's MIDI output on the audio thread.
    LtcAudioThread (PluginProjectAudioProcessor& processor, const std::vector<float>& signal, int blockSize,
                    std::function<void (const juce::MidiBuffer&)> afterBlock = {})
        : thread ([this, &processor, &signal, blockSize, afterBlock]
                  {
                      juce::AudioBuffer<float> buffer (2, blockSize);
                      juce::MidiBuffer midi;
                      midi.ensureSize (4096);
                      size_t pos = 0;
                      while (! stopping.load())
                      {
                          if (pos + (size_t) blockSize > signal.size())
                              pos = 0;
                          buffer.copyFrom (0, 0, signal.data() + pos, blockSize);
                          buffer.clear (1, 0, blockSize);
                          pos += (size_t) blockSize;
                          {
                              const juce::ScopedLock lock (processor.getCallbackLock());
                              processor.processBlock (buffer, midi);
                          }
                          if (afterBlock)
                              afterBlock (midi);
                          ++blockCount;
                      }
                  })
    {
    }

    ~LtcAudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    long blocks() const { return blockCount.load(); }

private:
    std::atomic<bool> stopping { false };
    std::atomic<long> blockCount { 0 };
    std::thread thread;   // last: starts once the flags exist
};
