#pragma once

// Helpers for the shell tests: a private JACK server, a processor with a
// plain byte blob as its state, and an audio device that the test drives itself.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "WidgetTestSupport.h"

#include <sys/types.h>

#include <functional>

#include <string>
#include <vector>

namespace shelltest
{
// Starts a process with the current environment; its output goes to /dev/null.
pid_t spawn (const std::vector<std::string>& args, int keepOpenFd = -1);
// SIGTERM, then SIGKILL if it has not gone after a while; reaps it.
void stop (pid_t pid);

// A JACK server with the dummy back end under a name of its own, set as
// JACK_DEFAULT_SERVER for this process so its JACK clients find it. The name comes
// from the small pool the end-to-end scripts use too (scripts/jack-server-name.sh),
// held with a lock for the server's life: JACK's registry has room for eight server
// names and frees the entry of a server that died without shutting down only when a
// server of the same name starts again, so fresh names would fill it for good.
class JackDummyServer
{
public:
    bool start (int sampleRate = 48000, int bufferSize = 256);
    ~JackDummyServer();

    // Stops the server (SIGTERM, waited for), keeping its name for a start again: a
    // server that goes away and comes back, as its clients see it.
    void stopKeepingTheName();

private:
    pid_t pid = -1;
    int nameLock = -1;
    std::string name;
};

// Points JACK clients of this process at a server name nobody runs.
void useNoJackServer();

// Pumps the message loop until done() or the time is up.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    return widgettest::pumpUntil (done, timeoutMs);
}

// Keeps a byte blob as its whole state.
class BlobProcessor : public juce::AudioProcessor
{
public:
    BlobProcessor();

    const juce::String getName() const override { return "Blob"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& dest) override { dest.replaceAll (blob.getData(), blob.getSize()); }
    void setStateInformation (const void* data, int size) override
    {
        blob = juce::MemoryBlock (data, (size_t) size);
        ++restoreCount;
    }

    juce::MemoryBlock blob;
    int restoreCount = 0;
};

// A two-in, two-out device that never runs on its own: the test calls the callback.
class ManualDevice : public juce::AudioIODevice
{
public:
    ManualDevice (double rate, int bufferSize);

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate;
    int bufferSize;
};
}   // namespace shelltest
