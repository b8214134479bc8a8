// The plugin holder: processor state and device set-up in the settings, the muted
// input path, and running on a JACK dummy server.

#include "ShellTestSupport.h"

#include "PluginProcessor.h"
#include "shell/Kel_StandaloneFilterApp.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using KelStandalone::StandalonePluginHolder;

namespace
{
std::unique_ptr<StandalonePluginHolder> makeHolder (juce::PropertySet* props)
{
    return std::make_unique<StandalonePluginHolder> (props, false, juce::String(), nullptr,
                                                     juce::Array<StandalonePluginHolder::InOutPair> { StandalonePluginHolder::InOutPair { 2, 2 } }, false);
}

// Replaces the holder's processor by a BlobProcessor and returns it.
shelltest::BlobProcessor& useBlobProcessor (StandalonePluginHolder& holder)
{
    holder.stopProcessing();
    auto blob = std::make_unique<shelltest::BlobProcessor>();
    auto& ref = *blob;
    holder.processor = std::move (blob);
    return ref;
}

juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (int v : values)
        block.append (&v, 1);   // little-endian: the low byte
    return block;
}

juce::MemoryBlock counting (int size)
{
    juce::MemoryBlock block ((size_t) size);
    for (int i = 0; i < size; ++i)
        block[i] = (char) (i * 37 + 11);
    return block;
}
} // namespace

class HolderTest : public ::testing::Test
{
protected:
    void SetUp() override { shelltest::useNoJackServer(); }
};

//==============================================================================
// Sizes around the 3-byte / 4-character packing boundary, zero and high bytes.
class FilterStateRoundTrip : public HolderTest, public ::testing::WithParamInterface<juce::MemoryBlock>
{
};

TEST_P (FilterStateRoundTrip, IsRestoredAndSavedAgainByteForByte)
{
    const auto state = GetParam();
    juce::PropertySet props;

    {
        auto first = makeHolder (&props);
        useBlobProcessor (*first).blob = state;
        first->savePluginState();
    }

    const auto saved = props.getValue ("filterState");
    EXPECT_EQ (saved, state.toBase64Encoding());

    auto second = makeHolder (&props);
    auto& restored = useBlobProcessor (*second);
    second->restoreProcessorState();

    EXPECT_EQ (restored.restoreCount, 1);
    EXPECT_TRUE (restored.blob == state);

    second->savePluginState();
    EXPECT_EQ (props.getValue ("filterState"), saved);
}

INSTANTIATE_TEST_SUITE_P (Blobs, FilterStateRoundTrip,
                          ::testing::Values (bytes ({ 0 }), bytes ({ 0xff }), bytes ({ 1, 2 }), bytes ({ 0x80, 0, 0xff }),
                                             bytes ({ 0, 0, 0, 0 }), counting (5), counting (255), counting (4096)));

TEST_F (HolderTest, EmptyStateIsSavedButNotRestored)
{
    juce::PropertySet props;
    auto holder = makeHolder (&props);
    auto& blob = useBlobProcessor (*holder);

    holder->savePluginState();
    EXPECT_EQ (props.getValue ("filterState"), "0.");

    holder->restoreProcessorState();
    EXPECT_EQ (blob.restoreCount, 0);
}

//==============================================================================
struct DamagedState
{
    const char* text;
    bool restored;
};

class DamagedFilterState : public HolderTest, public ::testing::WithParamInterface<DamagedState>
{
};

TEST_P (DamagedFilterState, OnlyIntactTextReachesTheProcessor)
{
    juce::PropertySet props;
    props.setValue ("filterState", juce::String (GetParam().text));

    auto holder = makeHolder (&props);
    auto& blob = useBlobProcessor (*holder);
    holder->restoreProcessorState();

    EXPECT_EQ (blob.restoreCount, GetParam().restored ? 1 : 0) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P (Texts, DamagedFilterState,
                          ::testing::Values (DamagedState { "", false },
                                             DamagedState { "no dot at all", false },
                                             DamagedState { ".", false },
                                             DamagedState { "-5.AAAA", false },
                                             DamagedState { "99999999999.A", false },
                                             DamagedState { "2000000000.AB", false },
                                             DamagedState { "x3.AAAA", false },
                                             DamagedState { "3.AA!A", false },
                                             DamagedState { "3.AAA", false },      // one character short
                                             DamagedState { "1.ABC", false },      // one too many
                                             DamagedState { "0.", false },         // intact but empty
                                             DamagedState { "1.AB", true },
                                             DamagedState { "3.zzzz", true }));

TEST_F (HolderTest, WithoutSettingsNothingIsLoadedOrSaved)
{
    auto holder = makeHolder (nullptr);
    ASSERT_NE (holder->processor, nullptr);
    holder->savePluginState();
    holder->restoreProcessorState();
    holder.reset();   // saves the device state: must not touch the missing settings
}

TEST_F (HolderTest, CreatesTheTimecodeProcessorAsStandalone)
{
    juce::PropertySet props;
    auto holder = makeHolder (&props);

    ASSERT_NE (dynamic_cast<PluginProjectAudioProcessor*> (holder->processor.get()), nullptr);
    EXPECT_EQ (holder->processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (juce::PluginHostType::jucePlugInClientCurrentWrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (holder->requiredInputChannels(), 2);
    EXPECT_EQ (holder->requiredOutputChannels(), 2);
    EXPECT_FALSE (holder->feedbackLoopPossible);
}

TEST_F (HolderTest, ClosingWithoutDevicesStoresEmptySetupAndMuteFlag)
{
    juce::PropertySet props;
    makeHolder (&props).reset();

    EXPECT_TRUE (props.containsKey ("audioSetup"));
    EXPECT_EQ (props.getValue ("audioSetup"), "");
    EXPECT_EQ (props.getValue ("shouldMuteInput"), "0");
}

// A stored set-up that cannot be opened is kept and saved again at close, on one
// line; text beside its child elements would make JUCE's single-line writer crash.
TEST_F (HolderTest, StoredSetupWithTextBesideElementsIsSavedWithoutIt)
{
    juce::PropertySet props;
    props.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"nowhere\">t<C><D/></C></DEVICESETUP>");

    makeHolder (&props).reset();

    EXPECT_EQ (props.getValue ("audioSetup"), "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"nowhere\"><C><D/></C></DEVICESETUP>");
}

//==============================================================================
struct MuteCase
{
    const char* stored;   // nullptr: key absent
    bool muted;
};

class StoredMuteSetting : public HolderTest, public ::testing::WithParamInterface<MuteCase>
{
};

// The stored setting reaches the audio-thread flag through the asynchronous
// Value notification; the constructor's own "true" must not stick.
TEST_P (StoredMuteSetting, DecidesWhetherInputIsMuted)
{
    juce::PropertySet props;
    if (GetParam().stored != nullptr)
        props.setValue ("shouldMuteInput", juce::String (GetParam().stored));

    auto holder = makeHolder (&props);
    shelltest::pumpUntil ([] { return false; }, 100);

    EXPECT_EQ (holder->isInputMuted(), GetParam().muted);

    holder.reset();
    EXPECT_EQ (props.getValue ("shouldMuteInput"), GetParam().muted ? "1" : "0");
}

INSTANTIATE_TEST_SUITE_P (Values, StoredMuteSetting,
                          ::testing::Values (MuteCase { nullptr, false }, MuteCase { "0", false },
                                             MuteCase { "1", true }, MuteCase { "garbage", false }));

//==============================================================================
// Drives the holder's callback with LTC on the inputs; the processor decodes it
// unless the input is muted, in which case it must see only silence.
class MutedInput : public HolderTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (MutedInput, ReplacesDeviceInputBySilence)
{
    const bool muted = GetParam();
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    juce::PropertySet props;
    props.setValue ("shouldMuteInput", muted);
    auto holder = makeHolder (&props);
    shelltest::pumpUntil ([] { return false; }, 100);
    ASSERT_EQ (holder->isInputMuted(), muted);

    auto* timecode = dynamic_cast<PluginProjectAudioProcessor*> (holder->processor.get());
    ASSERT_NE (timecode, nullptr);

    PluginProjectAudioProcessor source;
    source.generatorRateIndex = 1;
    source.setRateAndBufferSizeDetails (rate, block);
    source.prepareToPlay (rate, block);
    ASSERT_TRUE (source.startGenerator (1, 2, 3, 4));

    shelltest::ManualDevice device (rate, block);
    holder->audioDeviceAboutToStart (&device);
    EXPECT_EQ (holder->silentInput.getNumChannels(), 2);
    EXPECT_EQ (holder->silentInput.getNumSamples(), block);

    juce::AudioBuffer<float> ltc (2, block), out (2, block);
    juce::MidiBuffer midi;
    const juce::AudioIODeviceCallbackContext context {};

    for (int i = 0; i < (int) rate / block; ++i)   // one second
    {
        ltc.clear();
        source.processBlock (ltc, midi);
        midi.clear();
        holder->audioDeviceIOCallbackWithContext (ltc.getArrayOfReadPointers(), 2,
                                                  out.getArrayOfWritePointers(), 2, block, context);
    }

    holder->audioDeviceStopped();
    EXPECT_EQ (holder->silentInput.getNumChannels(), 0);

    if (muted)
    {
        EXPECT_EQ (timecode->detectedFps.load(), 0);
        EXPECT_EQ (timecode->tcHours.load(), 0);
    }
    else
    {
        EXPECT_EQ (timecode->detectedFps.load(), 25);
        EXPECT_EQ (timecode->tcHours.load(), 1);
        EXPECT_EQ (timecode->tcMinutes.load(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P (MuteFlag, MutedInput, ::testing::Bool());

//==============================================================================
// Device set-up persistence on a real (dummy) JACK server.
class JackHolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! jack.start())
            GTEST_FAIL() << "jackd -d dummy did not start";
    }

    // Generous waits: on a loaded machine the dummy server's first cycles can be late.
    static bool isRunningTwoByTwo (StandalonePluginHolder& holder)
    {
        auto runningTwoByTwo = [&] {
            auto* device = holder.deviceManager.getCurrentAudioDevice();
            return device != nullptr && device->isPlaying()
                   && device->getActiveInputChannels().countNumberOfSetBits() == 2
                   && device->getActiveOutputChannels().countNumberOfSetBits() == 2;
        };
        return shelltest::pumpUntil (runningTwoByTwo, 10000);
    }

    // Counts the samples the processor handles, from the audio thread, through the
    // processor's per-block observer (its own sample position is the audio thread's).
    struct SampleCounter : PluginProjectAudioProcessor::MidiBlockObserver
    {
        void midiBlockReady (const juce::MidiBuffer&, int64_t, int numSamples) noexcept override
        {
            samples.fetch_add (numSamples, std::memory_order_relaxed);
        }
        std::atomic<int64_t> samples { 0 };
    };

    // The counter outlives every holder of a test, so the audio thread never sees it gone.
    bool processorIsFed (StandalonePluginHolder& holder)
    {
        auto* timecode = dynamic_cast<PluginProjectAudioProcessor*> (holder.processor.get());
        timecode->setMidiBlockObserver (&counter);
        const auto start = counter.samples.load();
        return shelltest::pumpUntil ([&] { return counter.samples.load() > start + 4800; }, 20000);
    }

    SampleCounter counter;
    shelltest::JackDummyServer jack;
};

TEST_F (JackHolderTest, ChosenSetupIsStoredAndReopened)
{
    juce::PropertySet props;

    {
        auto holder = makeHolder (&props);
        // What the device selector does when the user switches the device type to JACK.
        holder->deviceManager.setCurrentAudioDeviceType ("ALSA", true);
        holder->deviceManager.setCurrentAudioDeviceType ("JACK", true);
        ASSERT_TRUE (isRunningTwoByTwo (*holder));
        EXPECT_TRUE (processorIsFed (*holder));
        EXPECT_EQ (holder->silentInput.getNumSamples(), 256);
        EXPECT_EQ (holder->deviceManager.getDefaultMidiOutput(), nullptr);   // no MIDI here, and that is fine
    }

    const auto setup = props.getValue ("audioSetup");
    EXPECT_TRUE (setup.startsWith ("<DEVICESETUP ") && setup.contains ("deviceType=\"JACK\"")) << setup;
    EXPECT_FALSE (setup.containsChar ('\n'));
    EXPECT_FALSE (setup.contains ("<?xml"));

    auto reopened = makeHolder (&props);
    EXPECT_EQ (reopened->deviceManager.getCurrentAudioDeviceType(), "JACK");
    EXPECT_TRUE (isRunningTwoByTwo (*reopened));
    EXPECT_TRUE (processorIsFed (*reopened));
    reopened.reset();

    EXPECT_EQ (props.getValue ("audioSetup"), setup);
}

class DamagedAudioSetup : public JackHolderTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (DamagedAudioSetup, OpensTheDefaultDevice)
{
    juce::PropertySet props;
    props.setValue ("audioSetup", juce::String (GetParam()));

    auto holder = makeHolder (&props);
    EXPECT_TRUE (isRunningTwoByTwo (*holder));
    EXPECT_TRUE (processorIsFed (*holder));
}

INSTANTIATE_TEST_SUITE_P (Values, DamagedAudioSetup,
                          ::testing::Values ("", "not xml at all", "<OTHERSETUP deviceType=\"JACK\"/>",
                                             "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"nowhere\" audioInputDeviceName=\"nowhere\"/>"));

//==============================================================================
// MIDI Time Code leaves through the holder's timed sender, not the player: every
// message the processor makes reaches the sink, in order, and none before its time.
namespace
{
struct LatentDevice : shelltest::ManualDevice
{
    LatentDevice (double sampleRate, int block, int latency) : ManualDevice (sampleRate, block), inputLatency (latency) {}
    int getInputLatencyInSamples() override { return inputLatency; }
    int inputLatency;
};

struct CollectingSink : KelStandalone::TimedMidiSender::Sink
{
    void send (const uint8_t* bytes, int size, int64_t dueNs, int64_t nowNs) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        messages.emplace_back (bytes, bytes + size);
        early = early || nowNs < dueNs;
    }
    size_t count()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return messages.size();
    }
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> messages;
    bool early = false;
};
} // namespace

struct SendTypeCase
{
    const char* name;
    bool fullFrame;
    int block;
    int latency;
};

class HolderMidiOutput : public HolderTest, public ::testing::WithParamInterface<SendTypeCase>
{
};

TEST_P (HolderMidiOutput, ProcessorMessagesLeaveThroughTheSender)
{
    const auto p = GetParam();
    constexpr double rate = 48000.0;

    auto holder = makeHolder (nullptr);
    auto* timecode = dynamic_cast<PluginProjectAudioProcessor*> (holder->processor.get());
    ASSERT_NE (timecode, nullptr);
    timecode->sendFullFrameMtc = p.fullFrame;

    CollectingSink sink;
    holder->useMidiSink (&sink);

    LatentDevice device (rate, p.block, p.latency);
    holder->audioDeviceAboutToStart (&device);
    EXPECT_EQ (timecode->getMtcOutputDelaySamples(), p.latency + 2 * p.block);

    // The same LTC into a bare processor with the same settings gives the messages
    // expected at the sink.
    PluginProjectAudioProcessor source, reference;
    source.generatorRateIndex = 1;
    source.setRateAndBufferSizeDetails (rate, p.block);
    source.prepareToPlay (rate, p.block);
    ASSERT_TRUE (source.startGenerator (1, 2, 3, 4));
    reference.setRateAndBufferSizeDetails (rate, p.block);
    reference.prepareToPlay (rate, p.block);
    reference.sendFullFrameMtc = p.fullFrame;
    reference.setMtcOutputDelaySamples (timecode->getMtcOutputDelaySamples());

    juce::AudioBuffer<float> ltc (2, p.block), out (2, p.block), copy (2, p.block);
    juce::MidiBuffer midi, expectedMidi;
    std::vector<std::vector<uint8_t>> expected;
    const juce::AudioIODeviceCallbackContext context {};

    for (int i = 0; i < 2 * (int) rate / p.block; ++i)
    {
        ltc.clear();
        source.processBlock (ltc, midi);
        copy.makeCopyOf (ltc);
        reference.processBlock (copy, expectedMidi);
        for (const auto m : expectedMidi)
            expected.emplace_back (m.data, m.data + m.numBytes);

        holder->audioDeviceIOCallbackWithContext (ltc.getArrayOfReadPointers(), 2,
                                                  out.getArrayOfWritePointers(), 2, p.block, context);
    }

    ASSERT_FALSE (expected.empty());
    shelltest::pumpUntil ([&] { return sink.count() >= expected.size(); }, 5000);

    holder->audioDeviceStopped();
    const auto counters = holder->midiSender.counters();
    EXPECT_EQ (counters.queueFull, 0);
    EXPECT_EQ (counters.tooLong, 0);

    const std::lock_guard<std::mutex> lock (sink.mutex);
    EXPECT_EQ (sink.messages, expected);
    EXPECT_FALSE (sink.early);
}

INSTANTIATE_TEST_SUITE_P (Cases, HolderMidiOutput,
                          ::testing::Values (SendTypeCase { "quarterFrames", false, 256, 0 },
                                             SendTypeCase { "quarterFramesBigBlocks", false, 1024, 64 },
                                             SendTypeCase { "fullFrames", true, 512, 32 }),
                          testsupport::CaseName());

// Stopping the device drops what is pending and lets go of the sink; starting it
// again connects the sink anew.
TEST_F (HolderTest, DeviceStopDropsPendingMidi)
{
    auto holder = makeHolder (nullptr);
    CollectingSink sink;
    holder->useMidiSink (&sink);

    shelltest::ManualDevice device (48000.0, 256);
    holder->audioDeviceAboutToStart (&device);
    ASSERT_EQ (holder->midiSender.getSink(), &sink);

    // A block whose messages are due a minute from now.
    juce::MidiBuffer block;
    const uint8_t quarterFrame[2] = { 0xf1, 0x00 };
    block.addEvent (quarterFrame, 2, 0);
    holder->midiSender.pushBlock (block, 0, 48000 * 60, holder->midiSender.nowNs());
    EXPECT_EQ (holder->midiSender.pendingCount(), 1);

    holder->useMidiSink (nullptr);   // back to the device's output, of which there is none here
    EXPECT_EQ (holder->midiSender.getSink(), nullptr);
    shelltest::pumpUntil ([&] { return holder->midiSender.pendingCount() == 0; }, 5000);
    EXPECT_EQ (holder->midiSender.counters().discarded, 1);
    EXPECT_EQ (sink.count(), 0u);

    holder->audioDeviceStopped();
    EXPECT_EQ (holder->midiSender.getSink(), nullptr);
}

//==============================================================================
// The holder keeps the processor on the device's clock: an xrun the device counts
// moves the sample clock on by the input the callbacks' instants show missing, once
// two callbacks at the device's pace confirm it, and by nothing when they come on
// time (only the output underran); the MTC output delay follows the block size the
// device delivers, which may change while it runs.
namespace
{
struct XRunDevice : LatentDevice
{
    using LatentDevice::LatentDevice;
    int getXRunCount() const noexcept override { return xruns; }
    int xruns = 0;
};

// The callbacks' instants, set by the test.
struct SteppedClock : KelStandalone::TimedMidiSender::Clock
{
    int64_t nowNs() noexcept override { return ns; }
    int64_t ns = 0;
};

struct ClockStep
{
    int numSamples;
    int xruns;
    int64_t position;   // the processor's sample clock after the callback, from the start
    int64_t delay;      // its MTC output delay
    int late = 0;       // how much later than its block's length after the one before it comes
};

struct DeviceClockCase
{
    const char* name;
    std::vector<ClockStep> steps;
};

void PrintTo (const DeviceClockCase& c, std::ostream* os) { *os << c.name; }
}   // namespace

class HolderDeviceClock : public HolderTest, public ::testing::WithParamInterface<DeviceClockCase>
{
};

TEST_P (HolderDeviceClock, FollowsXrunsAndBlockSizes)
{
    // 48 kHz, a nominal block of 256 and 32 samples of input latency.
    auto holder = makeHolder (nullptr);
    auto* timecode = dynamic_cast<PluginProjectAudioProcessor*> (holder->processor.get());
    ASSERT_NE (timecode, nullptr);

    SteppedClock clock;
    holder->mtcOutputs.useCycleClock (&clock);
    XRunDevice device (48000.0, 256, 32);
    holder->audioDeviceAboutToStart (&device);
    EXPECT_EQ (timecode->getMtcOutputDelaySamples(), 32 + 2 * 256);
    const auto start = timecode->getSamplePosition();

    juce::AudioBuffer<float> in (2, 2048), out (2, 2048);
    in.clear();
    const juce::AudioIODeviceCallbackContext context {};

    const auto& steps = GetParam().steps;
    int64_t instant = 0;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        instant += steps[i].numSamples + steps[i].late;
        clock.ns = instant * 1'000'000'000 / 48000;
        device.xruns = steps[i].xruns;
        holder->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
                                                  steps[i].numSamples, context);
        EXPECT_EQ (timecode->getSamplePosition() - start, steps[i].position) << "callback " << i;
        EXPECT_EQ (timecode->getMtcOutputDelaySamples(), steps[i].delay) << "callback " << i;
    }

    holder->audioDeviceStopped();
    holder->mtcOutputs.useCycleClock (nullptr);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, HolderDeviceClock, ::testing::Values (
    DeviceClockCase { "steady", { { 256, 0, 256, 544 }, { 256, 0, 512, 544 }, { 256, 0, 768, 544 } } },
    DeviceClockCase { "xrunsAlreadyCountedAtStart", { { 256, 4, 256, 544 }, { 256, 4, 512, 544 } } },
    DeviceClockCase { "xrunWithABlockMissing", { { 256, 0, 256, 544 }, { 256, 1, 512, 544, 256 }, { 256, 1, 768, 544 }, { 256, 1, 1280, 544 }, { 256, 1, 1536, 544 } } },
    DeviceClockCase { "xrunWithAllTheInputThere", { { 256, 0, 256, 544 }, { 256, 1, 512, 544 }, { 256, 1, 768, 544 }, { 256, 1, 1024, 544 } } },
    DeviceClockCase { "twoXrunsAtOnce", { { 256, 0, 256, 544 }, { 256, 2, 512, 544, 512 }, { 256, 2, 768, 544 }, { 256, 2, 1536, 544 } } },
    DeviceClockCase { "noXrunCount", { { 256, -1, 256, 544 }, { 256, -1, 512, 544, 512 }, { 256, -1, 768, 544 }, { 256, -1, 1024, 544 } } },
    DeviceClockCase { "blockGrows", { { 256, 0, 256, 544 }, { 512, 0, 768, 1056 }, { 512, 0, 1280, 1056 } } },
    DeviceClockCase { "blockShrinksAfterAnXrun", { { 512, 0, 512, 1056 }, { 128, 1, 640, 288, 256 }, { 128, 1, 768, 288 }, { 128, 1, 1152, 288 } } },
    DeviceClockCase { "blockBackToTheStart", { { 1024, 0, 1024, 2080 }, { 256, 0, 1280, 544 } } }),
    testsupport::CaseName());
// clang-format on

// A processor that comes after the device started (the app starts processing once the
// devices are open) gets the delay for the block the device delivers.
TEST_F (HolderTest, ProcessorStartedLaterGetsTheDelayOfTheBlocksDelivered)
{
    auto holder = makeHolder (nullptr);
    XRunDevice device (48000.0, 256, 100);
    holder->audioDeviceAboutToStart (&device);

    juce::AudioBuffer<float> in (2, 1024), out (2, 1024);
    in.clear();
    const juce::AudioIODeviceCallbackContext context {};
    holder->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 1024, context);

    holder->stopProcessing();
    auto* timecode = dynamic_cast<PluginProjectAudioProcessor*> (holder->processor.get());
    ASSERT_NE (timecode, nullptr);
    timecode->setMtcOutputDelaySamples (0);
    holder->startProcessing();
    EXPECT_EQ (timecode->getMtcOutputDelaySamples(), 100 + 2 * 1024);

    holder->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 1024, context);
    EXPECT_EQ (timecode->getMtcOutputDelaySamples(), 100 + 2 * 1024);
    holder->audioDeviceStopped();
}

// On launch the device starts before the processor is attached: the processor still
// gets the generator's delay, the device's input and output latency together.
TEST_F (HolderTest, ProcessorAttachedAfterTheDeviceStartedGetsTheGeneratorDelay)
{
    struct BothWaysLatentDevice : LatentDevice
    {
        using LatentDevice::LatentDevice;
        int getOutputLatencyInSamples() override { return 300; }
    };

    auto holder = makeHolder (nullptr);
    auto* timecode = dynamic_cast<PluginProjectAudioProcessor*> (holder->processor.get());
    ASSERT_NE (timecode, nullptr);
    holder->stopProcessing();
    timecode->setGeneratorDelaySamples (0);

    BothWaysLatentDevice device (48000.0, 256, 100);
    holder->audioDeviceAboutToStart (&device);
    holder->startProcessing();
    EXPECT_EQ (timecode->getGeneratorDelaySamples(), 100 + 300);
    holder->audioDeviceStopped();
}

// Muted input on a device whose blocks outgrew the silence prepared at its start: the
// processor still gets silence, and nothing reads past the buffer.
TEST_F (HolderTest, MutedInputStaysSilentWhenBlocksGrow)
{
    juce::PropertySet props;
    props.setValue ("shouldMuteInput", true);
    auto holder = makeHolder (&props);
    shelltest::pumpUntil ([] { return false; }, 100);
    ASSERT_TRUE (holder->isInputMuted());

    // The blob processor leaves its buffer alone, so the output is the input it got.
    useBlobProcessor (*holder);
    holder->startProcessing();

    shelltest::ManualDevice device (48000.0, 256);
    holder->audioDeviceAboutToStart (&device);
    ASSERT_EQ (holder->silentInput.getNumSamples(), 256);

    juce::AudioBuffer<float> in (2, 1024), out (2, 1024);
    const juce::AudioIODeviceCallbackContext context {};
    for (const int block : { 256, 1024, 256 })
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (in.getWritePointer (ch), 0.5f, block);
        out.clear();
        holder->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, block, context);
        EXPECT_EQ (out.getMagnitude (0, block), 0.0f) << block;
    }

    holder->audioDeviceStopped();
}

//==============================================================================
// JACK changes its period without JUCE restarting the device, and its port latencies
// change with it (they also change with what is connected upstream, which restarts
// nothing either). Both delays follow the new latencies, read on the message thread
// (never in the callback, which runs on an audio thread of its own here).
namespace
{
struct PeriodDevice : shelltest::ManualDevice
{
    PeriodDevice (int startPeriod, int inPerPeriod, int inFixed, int outPerPeriod, int outFixed)
        : ManualDevice (48000.0, startPeriod), period (startPeriod), inPer (inPerPeriod), outPer (outPerPeriod), inFix (inFixed), outFix (outFixed)
    {
    }

    int getCurrentBufferSizeSamples() override { return period.load(); }
    int getInputLatencyInSamples() override { return noteThread (inputLatencyFor (period.load())); }
    int getOutputLatencyInSamples() override { return noteThread (outputLatencyFor (period.load())); }
    int inputLatencyFor (int p) const { return inPer * p + inFix.load(); }
    int outputLatencyFor (int p) const { return outPer * p + outFix.load(); }

    int noteThread (int latency)
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            readOffMessageThread.store (true);
        return latency;
    }

    std::atomic<int> period;
    std::atomic<bool> readOffMessageThread { false };
    const int inPer, outPer;
    std::atomic<int> inFix, outFix;
};

struct LatencyChangeCase
{
    const char* name;
    int from, to;                                       // the period before and after
    int inPerPeriod, inFixed, outPerPeriod, outFixed;   // latency = perPeriod * period + fixed
    int inFixedAfter, outFixedAfter;
};

void PrintTo (const LatencyChangeCase& c, std::ostream* os) { *os << c.name; }
}   // namespace

class HolderLatencyChange : public HolderTest, public ::testing::WithParamInterface<LatencyChangeCase>
{
};

TEST_P (HolderLatencyChange, DelaysFollowTheDevicesLatencies)
{
    const auto c = GetParam();
    auto holder = makeHolder (nullptr);
    auto* timecode = dynamic_cast<PluginProjectAudioProcessor*> (holder->processor.get());
    ASSERT_NE (timecode, nullptr);

    PeriodDevice device (c.from, c.inPerPeriod, c.inFixed, c.outPerPeriod, c.outFixed);
    holder->audioDeviceAboutToStart (&device);
    EXPECT_EQ (timecode->getMtcOutputDelaySamples(), device.inputLatencyFor (c.from) + 2 * c.from);
    EXPECT_EQ (timecode->getGeneratorDelaySamples(), device.inputLatencyFor (c.from) + device.outputLatencyFor (c.from));

    juce::AudioBuffer<float> in (2, 2048), out (2, 2048);
    in.clear();
    const auto callbackOnAudioThread = [&] (int block) {
        std::thread audio ([&] {
            holder->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
                                                      block, {});
        });
        audio.join();
    };

    for (int i = 0; i < 4; ++i)
        callbackOnAudioThread (c.from);

    device.period.store (c.to);
    device.inFix.store (c.inFixedAfter);
    device.outFix.store (c.outFixedAfter);
    const auto mtcDelay = device.inputLatencyFor (c.to) + 2 * c.to;
    const auto generatorDelay = device.inputLatencyFor (c.to) + device.outputLatencyFor (c.to);
    const bool followed = shelltest::pumpUntil ([&] {
        callbackOnAudioThread (c.to);
        return timecode->getMtcOutputDelaySamples() == mtcDelay && timecode->getGeneratorDelaySamples() == generatorDelay;
    },
                                                5000);
    EXPECT_TRUE (followed) << "MTC delay " << timecode->getMtcOutputDelaySamples() << ", expected " << mtcDelay
                           << "; generator delay " << timecode->getGeneratorDelaySamples() << ", expected " << generatorDelay;
    EXPECT_FALSE (device.readOffMessageThread.load());

    holder->audioDeviceStopped();
}

// JACK's dummy driver: capture latency one period, playback two.
// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, HolderLatencyChange, ::testing::Values (
    LatencyChangeCase { "jackPeriodGrows", 256, 1024, 1, 0, 2, 0, 0, 0 },
    LatencyChangeCase { "jackPeriodShrinks", 1024, 128, 1, 0, 2, 0, 0, 0 },
    LatencyChangeCase { "latencyWithAFixedPart", 512, 256, 1, 37, 1, 64, 37, 64 },
    LatencyChangeCase { "latencyIndependentOfThePeriod", 256, 512, 0, 96, 0, 128, 96, 128 },
    LatencyChangeCase { "upstreamLatencyChanges", 256, 256, 1, 0, 2, 0, 300, 40 }),
    testsupport::CaseName());
// clang-format on
