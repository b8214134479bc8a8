// The holder's audio callback allocates nothing after warm-up while it keeps the
// processor on the device's clock: with xruns and block sizes changing on a device the
// test drives, and on a JACK dummy server, where the clock is the frame clock read
// through the MTC port and the MTC also leaves through that port.
//
// This binary counts heap allocations made by the calling thread
// (tests/support/CallCounter.h), under AddressSanitizer too.

#include "CallCounter.h"
#include "LtcSignal.h"
#include "PluginProcessor.h"
#include "ShellTestSupport.h"
#include "midi_out/JackMtcPort.h"
#include "shell/Kel_StandaloneFilterApp.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

using KelStandalone::StandalonePluginHolder;
using namespace callcounter;

namespace
{
using Channels = juce::Array<StandalonePluginHolder::InOutPair>;

struct CountingSink : KelStandalone::TimedMidiSender::Sink
{
    void send (const uint8_t*, int, int64_t, int64_t) override { count.fetch_add (1); }
    std::atomic<int> count { 0 };
};

struct XRunDevice : shelltest::ManualDevice
{
    using ManualDevice::ManualDevice;
    int getXRunCount() const noexcept override { return xruns; }
    int xruns = 0;
};

// The callbacks' instants: the device's pace, with the input it lost.
struct DeviceTime : KelStandalone::TimedMidiSender::Clock
{
    int64_t nowNs() noexcept override { return (int64_t) ((double) samples * 1.0e9 / 48000.0); }
    int64_t samples = 0;
};
}   // namespace

// LTC on the inputs, so MIDI Time Code flows to the sender; every few blocks the device
// counts an xrun that cost a block of input, and every second the block size changes.
TEST (HolderClockRealtime, DeviceClockAndChangingBlocksAllocateNothing)
{
    constexpr double rate = 48000.0;
    shelltest::useNoJackServer();

    testsignals::LtcSignalOptions o;
    o.numFrames = 25 * 8;
    const auto signal = testsignals::makeLtc (o);

    StandalonePluginHolder holder (nullptr, false, {}, nullptr, Channels { StandalonePluginHolder::InOutPair { 2, 2 } }, false);
    auto* timecode = dynamic_cast<PluginProjectAudioProcessor*> (holder.processor.get());
    ASSERT_NE (timecode, nullptr);
    CountingSink sink;
    holder.useMidiSink (&sink);

    DeviceTime time;
    holder.mtcOutputs.useCycleClock (&time);
    XRunDevice device (rate, 256);
    holder.audioDeviceAboutToStart (&device);

    juce::AudioBuffer<float> in (2, 1024), out (2, 1024);
    const juce::AudioIODeviceCallbackContext context {};
    const int sizes[] = { 256, 512, 128, 1024, 256 };
    long allocs = 0, counted = 0;
    int64_t lostByXruns = 0, processed = 0;
    const auto startPosition = timecode->getSamplePosition();

    size_t pos = 0;
    for (int k = 0;; ++k)
    {
        const int block = sizes[(pos / (size_t) rate) % std::size (sizes)];
        if (pos + (size_t) block > signal.samples.size())
            break;

        in.copyFrom (0, 0, signal.samples.data() + pos, block);
        in.copyFrom (1, 0, signal.samples.data() + pos, block);
        if (k % 50 == 49)
        {
            ++device.xruns;
            lostByXruns += block;
            time.samples += block;
        }
        time.samples += block;

        {
            CountScope scope;
            holder.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
                                                     block, context);
            if (pos >= (size_t) rate * 2)
            {
                allocs += allocations;
                ++counted;
            }
        }
        pos += (size_t) block;
        processed += block;
    }

    // A few blocks more, for the last xrun's loss to be confirmed.
    in.clear();
    for (int k = 0; k < 4; ++k)
    {
        time.samples += 256;
        holder.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 256, context);
        processed += 256;
    }

    for (int i = 0; i < 500 && holder.midiSender.pendingCount() > 0; ++i)
        juce::Thread::sleep (10);
    holder.audioDeviceStopped();
    holder.mtcOutputs.useCycleClock (nullptr);

    EXPECT_GT (counted, 500);
    EXPECT_EQ (allocs, 0);
    EXPECT_EQ (timecode->getSamplePosition() - startPosition, processed + lostByXruns);
    EXPECT_GT (sink.count.load(), 100);
}

//==============================================================================
namespace
{
// Counts what the holder's callback allocates on the JACK thread, once told to.
class CountingHolder : public StandalonePluginHolder
{
public:
    CountingHolder (juce::PropertySet& props) : StandalonePluginHolder (&props, false, {}, nullptr, Channels { StandalonePluginHolder::InOutPair { 2, 2 } }, false) {}

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        CountScope scope;
        StandalonePluginHolder::audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        if (counting.load())
        {
            counted.fetch_add (1);
            allocs.fetch_add (allocations);
        }
    }

    std::atomic<bool> counting { false };
    std::atomic<long> counted { 0 }, allocs { 0 };
};

// Connects every output port of the JACK client to its input of the same number.
bool loopOutputsToInputs (const char* clientName)
{
    jack_client_t* patchbay = jack_client_open ("patchbay", JackNoStartServer, nullptr);
    if (patchbay == nullptr)
        return false;

    bool connected = true;
    for (int i = 1; i <= 2; ++i)
    {
        const auto from = std::string (clientName) + ":out_" + std::to_string (i);
        const auto to = std::string (clientName) + ":in_" + std::to_string (i);
        connected = connected && jack_connect (patchbay, from.c_str(), to.c_str()) == 0;
    }
    jack_client_close (patchbay);
    return connected;
}
}   // namespace

// The processor's own generator feeds its input through the server, so MIDI Time Code
// leaves through the sender and the JACK MTC port while the clock is the frame clock.
TEST (HolderClockRealtime, OnJackAllocatesNothing)
{
    shelltest::JackDummyServer server;
    ASSERT_TRUE (server.start());

    juce::PropertySet props;
    CountingHolder holder (props);
    holder.deviceManager.setCurrentAudioDeviceType ("ALSA", true);
    holder.deviceManager.setCurrentAudioDeviceType ("JACK", true);
    const auto runningWithPort = [&] {
        auto* device = holder.deviceManager.getCurrentAudioDevice();
        return device != nullptr && device->isPlaying() && holder.getJackMtcPort() != nullptr;
    };
    ASSERT_TRUE (shelltest::pumpUntil (runningWithPort, 10000));

    auto* timecode = dynamic_cast<PluginProjectAudioProcessor*> (holder.processor.get());
    ASSERT_NE (timecode, nullptr);
    CountingSink sink;
    holder.useMidiSink (&sink);
    ASSERT_TRUE (loopOutputsToInputs ("Tachyframe"));
    timecode->generatorRateIndex = 1;
    ASSERT_TRUE (timecode->startGenerator (1, 0, 0, 0));

    // Warm-up: the code decoded and MIDI Time Code leaving.
    ASSERT_TRUE (shelltest::pumpUntil ([&] { return sink.count.load() > 50; }, 10000));
    const auto sentBefore = sink.count.load();
    holder.counting.store (true);
    shelltest::pumpUntil ([&] { return holder.counted.load() > 400; }, 20000);
    holder.counting.store (false);

    EXPECT_GT (holder.counted.load(), 400);
    EXPECT_EQ (holder.allocs.load(), 0);
    EXPECT_GT (sink.count.load(), sentBefore + 50);

    timecode->stopGenerator();
    holder.deviceManager.closeAudioDevice();   // before this object's own part goes
}
