// The holder's JACK MTC port: open while the device is JACK, kept (with the user's
// connections) across device restarts, closed on another device type, absent without
// a server, harmless when the server goes away under a running app, and back when the
// server returns; and the processor's sample clock on the server's frame clock.

#include "ShellTestSupport.h"

#include "PluginProcessor.h"
#include "midi_out/JackMtcPort.h"
#include "shell/Kel_StandaloneFilterApp.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

using KelStandalone::StandalonePluginHolder;

namespace
{
std::unique_ptr<StandalonePluginHolder> makeJackHolder (juce::PropertySet& props)
{
    auto holder = std::make_unique<StandalonePluginHolder> (&props, false, juce::String(), nullptr,
                                                            juce::Array<StandalonePluginHolder::InOutPair> { StandalonePluginHolder::InOutPair { 2, 2 } }, false);
    // What the device selector does when the user switches the device type to JACK.
    holder->deviceManager.setCurrentAudioDeviceType ("ALSA", true);
    holder->deviceManager.setCurrentAudioDeviceType ("JACK", true);
    return holder;
}

bool isPlaying (StandalonePluginHolder& holder)
{
    auto playing = [&] {
        auto* device = holder.deviceManager.getCurrentAudioDevice();
        return device != nullptr && device->isPlaying();
    };
    return shelltest::pumpUntil (playing, 10000);
}

// A client with one MIDI input, to connect the port to as a user would.
struct MidiSink
{
    MidiSink()
    {
        client = jack_client_open ("sink", JackNoStartServer, nullptr);
        if (client != nullptr)
            input = jack_port_register (client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (input != nullptr)
            jack_activate (client);
    }
    ~MidiSink()
    {
        if (client != nullptr)
            jack_client_close (client);
    }
    bool connectFrom (const juce::String& port) { return jack_connect (client, port.toRawUTF8(), "sink:in") == 0; }
    bool isConnected() const { return jack_port_connected (input) > 0; }

    jack_client_t* client = nullptr;
    jack_port_t* input = nullptr;
};
} // namespace

TEST (HolderJackMtc, NoServerNoPort)
{
    shelltest::useNoJackServer();
    juce::PropertySet props;
    auto holder = makeJackHolder (props);
    shelltest::pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (holder->getJackMtcPort(), nullptr);
}

class HolderJackMtcOnServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<shelltest::JackDummyServer>();
        if (! server->start())
            GTEST_FAIL() << "jackd -d dummy did not start";
    }

    std::unique_ptr<shelltest::JackDummyServer> server;
};

TEST_F (HolderJackMtcOnServer, PortAndItsConnectionsSurviveADeviceRestart)
{
    juce::PropertySet props;
    auto holder = makeJackHolder (props);
    ASSERT_TRUE (isPlaying (*holder));
    ASSERT_TRUE (shelltest::pumpUntil ([&] { return holder->getJackMtcPort() != nullptr; }));
    auto* port = holder->getJackMtcPort();
    EXPECT_EQ (port->getFullPortName(), "Tachyframe MTC:mtc_out");

    MidiSink sink;
    ASSERT_TRUE (sink.connectFrom (port->getFullPortName()));

    // A restart, as a change of MIDI output or buffer size makes one.
    holder->deviceManager.closeAudioDevice();
    shelltest::pumpUntil ([] { return false; }, 200);
    holder->deviceManager.restartLastAudioDevice();
    ASSERT_TRUE (isPlaying (*holder));
    shelltest::pumpUntil ([] { return false; }, 300);

    EXPECT_EQ (holder->getJackMtcPort(), port);
    EXPECT_TRUE (sink.isConnected());
}

TEST_F (HolderJackMtcOnServer, ClosedWhenTheDeviceIsNoLongerJack)
{
    juce::PropertySet props;
    auto holder = makeJackHolder (props);
    ASSERT_TRUE (isPlaying (*holder));
    ASSERT_TRUE (shelltest::pumpUntil ([&] { return holder->getJackMtcPort() != nullptr; }));

    holder->deviceManager.setCurrentAudioDeviceType ("ALSA", true);
    EXPECT_TRUE (shelltest::pumpUntil ([&] { return holder->getJackMtcPort() == nullptr; }));
}

TEST_F (HolderJackMtcOnServer, ServerGoingAwayLeavesTheAppRunning)
{
    juce::PropertySet props;
    auto holder = makeJackHolder (props);
    ASSERT_TRUE (isPlaying (*holder));
    ASSERT_TRUE (shelltest::pumpUntil ([&] { return holder->getJackMtcPort() != nullptr; }));
    auto* port = holder->getJackMtcPort();

    server.reset();
    EXPECT_TRUE (shelltest::pumpUntil ([&] { return holder->getJackMtcPort() == nullptr || ! port->isAlive(); }, 10000));
    shelltest::pumpUntil ([] { return false; }, 300);
    holder.reset();   // closes whatever is left without a server
}

// The server comes back: the app is back on it, audio running and a live MTC port,
// without the user doing anything. A device the user closed stays closed.
TEST_F (HolderJackMtcOnServer, ServerComingBackIsUsedAgain)
{
    juce::PropertySet props;
    auto holder = makeJackHolder (props);
    ASSERT_TRUE (isPlaying (*holder));
    ASSERT_TRUE (shelltest::pumpUntil ([&] { return holder->getJackMtcPort() != nullptr; }));
    auto* port = holder->getJackMtcPort();

    server->stopKeepingTheName();
    ASSERT_TRUE (shelltest::pumpUntil ([&] { return ! port->isAlive(); }, 10000));
    // Gone for a few looks of the holder's.
    shelltest::pumpUntil ([] { return false; }, 3 * StandalonePluginHolder::jackReturnPollMs);
    ASSERT_TRUE (server->start());

    const auto back = [&] {
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        auto* newPort = holder->getJackMtcPort();
        return device != nullptr && device->isPlaying() && newPort != nullptr && newPort->isAlive();
    };
    ASSERT_TRUE (shelltest::pumpUntil (back, 5 * StandalonePluginHolder::jackReturnPollMs));
    EXPECT_EQ (holder->getJackMtcPort()->getFullPortName(), "Tachyframe MTC:mtc_out");

    holder->deviceManager.closeAudioDevice();
    shelltest::pumpUntil ([] { return false; }, 3 * StandalonePluginHolder::jackReturnPollMs);
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice(), nullptr);
}

// On JACK the processor's sample clock is the server's frame clock: when the app's
// callback overruns and the server goes on without it, the cycles it missed are
// counted in, so the frame each block's cycle began at and the block's first sample
// stay the same distance apart, as the MTC port's stamps need.
namespace
{
struct BlockRecorder : PluginProjectAudioProcessor::MidiBlockObserver
{
    struct Block
    {
        uint32_t frame;
        int64_t start;
        int numSamples;
    };

    void midiBlockReady (const juce::MidiBuffer&, int64_t blockStartSample, int numSamples) noexcept override
    {
        auto* p = port.load();
        const int k = count.load (std::memory_order_relaxed);
        if (p == nullptr || k >= (int) blocks.size())
            return;

        const auto frame = p->cycleFrameTime();
        if (! frame.has_value())
            return;

        blocks[(size_t) k] = { *frame, blockStartSample, numSamples };
        count.store (k + 1, std::memory_order_release);

        // Overruns of about three and twelve periods of 256 samples at 48 kHz.
        if (k == 100 || k == 200)
            std::this_thread::sleep_for (std::chrono::milliseconds (k == 100 ? 16 : 60));
    }

    std::atomic<KelStandalone::JackMtcPort*> port { nullptr };
    std::array<Block, 400> blocks {};
    std::atomic<int> count { 0 };
};
}   // namespace

TEST_F (HolderJackMtcOnServer, SampleClockFollowsTheFrameClockAcrossMissedCycles)
{
    BlockRecorder recorder;   // outlives the holder, so the audio thread never sees it gone
    juce::PropertySet props;
    auto holder = makeJackHolder (props);
    ASSERT_TRUE (isPlaying (*holder));
    ASSERT_TRUE (shelltest::pumpUntil ([&] { return holder->getJackMtcPort() != nullptr; }));
    auto* timecode = dynamic_cast<PluginProjectAudioProcessor*> (holder->processor.get());
    ASSERT_NE (timecode, nullptr);

    recorder.port.store (holder->getJackMtcPort());
    timecode->setMidiBlockObserver (&recorder);
    ASSERT_TRUE (shelltest::pumpUntil ([&] { return recorder.count.load() == (int) recorder.blocks.size(); }, 20000));
    timecode->setMidiBlockObserver (nullptr);

    const auto& first = recorder.blocks.front();
    int missedCycles = 0, offClock = 0;
    size_t firstOffClock = 0;
    // The frame time here is read at the end of the block; a callback that ran late
    // can cross into the next cycle before that read (the clock tracker read it at the
    // start): one block alone off by that is the reading, two in a row the clock.
    auto off = [&] (size_t k)
    {
        const auto& b = recorder.blocks[k];
        return (int64_t) (int32_t) (b.frame - first.frame) != b.start - first.start;
    };
    for (size_t k = 1; k < recorder.blocks.size(); ++k)
    {
        const auto& b = recorder.blocks[k];
        const auto& previous = recorder.blocks[k - 1];
        if (off (k) && k + 1 < recorder.blocks.size() && off (k + 1) && offClock++ == 0)
            firstOffClock = k;
        missedCycles += (int) ((int32_t) (b.frame - previous.frame) - previous.numSamples) / previous.numSamples;
    }

    EXPECT_EQ (offClock, 0) << "the first at block " << firstOffClock;
    // The overruns made the server go on without the app at least once.
    EXPECT_GE (missedCycles, 2);
}
