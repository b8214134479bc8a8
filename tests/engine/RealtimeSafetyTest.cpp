// processBlock on the audio thread: after warm-up it allocates nothing and takes no
// lock, whether decoding (raw or through the front end, clean or noisy), sending quarter
// frames or full frames (also held back for an output delay, and across switches of
// type), or generating. The holder's whole audio
// callback (player, processBlock, the MIDI sender's queue) allocates nothing either,
// and locks nothing beyond what JUCE's player itself takes.
//
// The generator's start and stop make and free the encoder outside the callback lock,
// so the audio thread, waiting on that lock, never waits on the allocator.
//
// This binary counts heap allocations and mutex locks made by the calling thread, and
// the allocations and frees made while the thread holds one watched mutex
// (tests/support/CallCounter.h).

#include "CallCounter.h"
#include "LtcSignal.h"
#include "TapeEdits.h"
#include "PluginProcessor.h"
#include "ShellTestSupport.h"
#include "shell/Kel_StandaloneFilterApp.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

using namespace callcounter;

namespace
{
struct Scenario
{
    const char* name;
    bool fullFrame;
    bool generate;
    int blockSize;
    int64_t outputDelay = 0;
    bool switchType = false;   // flip between quarter and full frames every few blocks
    int generatorMode = 0;     // PluginProjectAudioProcessor::GeneratorMode
    bool conditioned = false;   // the input read through the front end
    double hissDb = 0.0;        // > 0: hiss at this signal-to-noise ratio on the input
    // The hiss on the samples from hissFrom up to hissTo only (samples; hissTo 0: to the
    // end), so that conditioned reading changes decoders after the warm-up.
    size_t hissFrom = 0, hissTo = 0;
    int decoderStep = 0;   // > 0: conditioned reading's decoder step at the end
};

class RealtimeSafety : public ::testing::TestWithParam<Scenario> {};

// Frame marks as the network sender takes them: counted, nothing else.
struct CountingMarks : PluginProjectAudioProcessor::FrameMarkObserver
{
    void frameMarked (int64_t, const MtcScheduler::FrameStart&) noexcept override { ++marks; }
    void frameWritten (int64_t, const MtcScheduler::FrameStart&) noexcept override { ++marks; }
    void blockMarked (int64_t, int, PluginProjectAudioProcessor::MtcState) noexcept override {}
    long marks = 0;
};

TEST_P (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    const auto s = GetParam();
    testsignals::LtcSignalOptions o;
    o.rate = testsignals::Rate::fps30df;
    o.numFrames = 30 * 6;
    auto signal = testsignals::makeLtc (o);
    if (s.hissDb > 0.0)
    {
        auto hissy = signal;
        testsignals::addHiss (hissy, s.hissDb, 5);
        const size_t to = s.hissTo > 0 ? std::min (s.hissTo, signal.samples.size()) : signal.samples.size();
        std::copy (hissy.samples.begin() + (std::ptrdiff_t) s.hissFrom, hissy.samples.begin() + (std::ptrdiff_t) to,
                   signal.samples.begin() + (std::ptrdiff_t) s.hissFrom);
    }

    PluginProjectAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, s.blockSize);
    processor.prepareToPlay (48000.0, s.blockSize);
    processor.setConditionedReading (s.conditioned);
    processor.sendFullFrameMtc = s.fullFrame;
    processor.setMtcOutputDelaySamples (s.outputDelay);
    processor.setGeneratorMode ((PluginProjectAudioProcessor::GeneratorMode) s.generatorMode);
    CountingMarks frameMarks;
    processor.setFrameMarkObserver (&frameMarks);
    if (s.generate)
    {
        ASSERT_TRUE (processor.startGenerator (1, 0, 0, 0));
    }

    juce::AudioBuffer<float> buffer (2, s.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    long messages = 0;
    auto runBlocks = [&] (size_t from, size_t to, long& allocs, long& lockCount)
    {
        allocs = lockCount = 0;
        for (size_t pos = from; pos + (size_t) s.blockSize <= to; pos += (size_t) s.blockSize)
        {
            buffer.copyFrom (0, 0, signal.samples.data() + pos, s.blockSize);
            buffer.copyFrom (1, 0, signal.samples.data() + pos, s.blockSize);
            if (s.switchType && (pos / (size_t) s.blockSize) % 7 == 0)
                processor.sendFullFrameMtc = ! processor.sendFullFrameMtc.load();
            CountScope scope;
            processor.processBlock (buffer, midi);
            allocs += allocations;
            lockCount += locks;
            messages += midi.getNumEvents();
        }
    };

    long allocs = 0, lockCount = 0;
    const size_t warmUp = 48000 * 2;
    runBlocks (0, warmUp, allocs, lockCount);
    runBlocks (warmUp, signal.samples.size(), allocs, lockCount);

    EXPECT_EQ (allocs, 0);
    EXPECT_EQ (lockCount, 0);
    EXPECT_GT (processor.detectedFps.load(), 0);
    EXPECT_GT (messages, 100);
    EXPECT_GT (frameMarks.marks, 100);
    if (s.decoderStep > 0)
    {
        EXPECT_EQ (processor.getConditionedDecoderStep(), s.decoderStep);
    }
    processor.setFrameMarkObserver (nullptr);
}

INSTANTIATE_TEST_SUITE_P (Modes, RealtimeSafety,
                          ::testing::Values (Scenario { "quarterFrames", false, false, 256 },
                                             Scenario { "fullFrames", true, false, 512 },
                                             Scenario { "generating", false, true, 1024 },
                                             Scenario { "tinyBlocks", false, false, 16 },
                                             Scenario { "quarterFramesDelayed", false, false, 256, 2048 },
                                             Scenario { "fullFramesDelayed", true, false, 64, 5000 },
                                             Scenario { "switchingTypes", false, false, 256, 700, true },
                                             Scenario { "jammingOnce", false, true, 256, 0, false, 1 },
                                             Scenario { "jammingContinuously", false, true, 128, 0, false, 2 },
                                             Scenario { "conditioned", false, false, 256, 0, false, 0, true },
                                             Scenario { "conditionedTinyBlocks", true, false, 16, 0, false, 0, true },
                                             // Noise: unsure bits, frames off the count held back, the period re-seeded.
                                             Scenario { "conditionedHiss", false, false, 512, 0, false, 0, true, 4.0 },
                                             // Clean code turning noisy after the warm-up, and noisy code
                                             // turning clean: the decoder of every sample and the one of every
                                             // other sample take over from each other.
                                             Scenario { "conditionedTurningNoisy", false, false, 256, 0, false, 0, true, 6.0, 48000 * 3, 0, 1 },
                                             Scenario { "conditionedTurningClean", false, false, 256, 0, false, 0, true, 6.0, 0, 48000 * 3, 2 }),
                          testsupport::CaseName());

// Starting the generator (afresh, over a running one) and stopping it make and free the
// libltc encoder, but never while holding the callback lock the audio thread waits on.
TEST (GeneratorControl, MakesAndFreesTheEncoderOutsideTheCallbackLock)
{
    PluginProjectAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    // JUCE's CriticalSection on this platform is exactly one pthread mutex.
    static_assert (sizeof (juce::CriticalSection) == sizeof (pthread_mutex_t), "the callback lock is one pthread mutex");
    for (const auto mode : { PluginProjectAudioProcessor::GeneratorMode::freeRun,
                             PluginProjectAudioProcessor::GeneratorMode::jamContinuous })
    {
        SCOPED_TRACE ((int) mode);
        processor.setGeneratorMode (mode);
        long acquisitions = 0, allocs = 0, frees = 0, allAllocs = 0;
        {
            WatchScope watch (&processor.getCallbackLock());
            CountScope scope;
            const bool started = processor.startGenerator (1, 0, 0, 0);
            const bool restarted = processor.startGenerator (2, 0, 0, 0);
            processor.stopGenerator();
            acquisitions = watchedAcquisitions;
            allocs = allocationsWhileHeld;
            frees = freesWhileHeld;
            allAllocs = allocations;
            EXPECT_TRUE (started && restarted);
        }
        EXPECT_EQ (acquisitions, 3);
        EXPECT_GE (allAllocs, 2);   // the encoders were really made
        EXPECT_EQ (allocs, 0);
        EXPECT_EQ (frees, 0);
    }
    processor.setGeneratorMode (PluginProjectAudioProcessor::GeneratorMode::freeRun);

    // The swapped-in encoder still plays.
    ASSERT_TRUE (processor.startGenerator (1, 0, 0, 0));
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.5f);
    processor.stopGenerator();
}

// The counters themselves work: an allocation and a lock on this thread are seen.
TEST (RealtimeSafetyCounters, SeeAllocationsAndLocks)
{
    juce::CriticalSection section;
    long seenAllocs = 0, seenLocks = 0;
    {
        CountScope scope;
        auto* p = new std::vector<int> (100);
        const juce::ScopedLock lock (section);
        seenAllocs = allocations;
        seenLocks = locks;
        delete p;
    }
    EXPECT_GE (seenAllocs, 2);
    EXPECT_EQ (seenLocks, 1);

    // ... and so are an allocation and a free while a watched mutex is held, not after.
    {
        WatchScope watch (&section);
        {
            const juce::ScopedLock lock (section);
            std::vector<int>* volatile inside = new std::vector<int> (100);
            delete inside;
        }
        EXPECT_EQ (watchedAcquisitions, 1);
        EXPECT_GE (allocationsWhileHeld, 2);
        EXPECT_GE (freesWhileHeld, 2);
        const long heldAllocs = allocationsWhileHeld;
        std::vector<int>* volatile after = new std::vector<int> (100);
        delete after;
        EXPECT_EQ (allocationsWhileHeld, heldAllocs);
    }
}
}   // namespace

//==============================================================================
// The holder's audio callback as the device calls it, with LTC on the inputs and the
// MIDI Time Code flowing through the timed sender to a sink on the sender's thread.
//
// JUCE's AudioProcessorPlayer takes three mutexes in every callback (its own, its
// MIDI input collector's and the processor's callback lock, which the generator's
// start and stop share); none is contended while the device plays. The holder must
// add none: its lock count is held against a bare player's over the same blocks.
namespace
{
struct FixedSink : KelStandalone::TimedMidiSender::Sink
{
    void send (const uint8_t* bytes, int, int64_t, int64_t) override
    {
        const auto n = count.load();
        if (n < (int) firstBytes.size())
            firstBytes[(size_t) n] = bytes[0];
        count.store (n + 1);
    }
    std::array<uint8_t, 4096> firstBytes {};
    std::atomic<int> count { 0 };
};

struct HolderScenario
{
    const char* name;
    bool fullFrame;
    int blockSize;
};

class HolderCallbackRealtime : public ::testing::TestWithParam<HolderScenario>
{};

TEST_P (HolderCallbackRealtime, AllocatesNothingAndLocksNoMoreThanThePlayer)
{
    const auto s = GetParam();
    constexpr double rate = 48000.0;
    shelltest::useNoJackServer();

    testsignals::LtcSignalOptions o;
    o.rate = testsignals::Rate::fps25;
    o.numFrames = 25 * 6;
    const auto signal = testsignals::makeLtc (o);
    const size_t warmUp = (size_t) rate * 2;

    juce::AudioBuffer<float> in (2, s.blockSize), out (2, s.blockSize);
    const juce::AudioIODeviceCallbackContext context {};
    shelltest::ManualDevice device (rate, s.blockSize);

    // Runs callback over the signal; counts from the end of the warm-up.
    auto run = [&] (auto&& callback, long& allocs, long& lockCount) {
        allocs = lockCount = 0;
        for (size_t pos = 0; pos + (size_t) s.blockSize <= signal.samples.size(); pos += (size_t) s.blockSize)
        {
            in.copyFrom (0, 0, signal.samples.data() + pos, s.blockSize);
            in.copyFrom (1, 0, signal.samples.data() + pos, s.blockSize);
            CountScope scope;
            callback();
            if (pos >= warmUp)
            {
                allocs += allocations;
                lockCount += locks;
            }
        }
    };

    using Holder = KelStandalone::StandalonePluginHolder;
    Holder holder (nullptr, false, {}, nullptr, juce::Array<Holder::InOutPair> { Holder::InOutPair { 2, 2 } }, false);
    auto* timecode = dynamic_cast<PluginProjectAudioProcessor*> (holder.processor.get());
    ASSERT_NE (timecode, nullptr);
    timecode->sendFullFrameMtc = s.fullFrame;
    FixedSink sink;
    holder.useMidiSink (&sink);
    holder.audioDeviceAboutToStart (&device);

    long allocs = 0, holderLocks = 0;
    run ([&] { holder.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(),
                                                        2, s.blockSize, context); },
         allocs, holderLocks);

    for (int i = 0; i < 500 && holder.midiSender.pendingCount() > 0; ++i)
        juce::Thread::sleep (10);
    holder.audioDeviceStopped();

    PluginProjectAudioProcessor bare;
    bare.sendFullFrameMtc = s.fullFrame;
    juce::AudioProcessorPlayer player;
    player.setProcessor (&bare);
    player.audioDeviceAboutToStart (&device);
    long bareAllocs = 0, playerLocks = 0;
    run ([&] { player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(),
                                                        2, s.blockSize, context); },
         bareAllocs, playerLocks);
    player.audioDeviceStopped();
    player.setProcessor (nullptr);

    EXPECT_EQ (allocs, 0);
    EXPECT_EQ (holderLocks, playerLocks);
    EXPECT_GT (timecode->detectedFps.load(), 0);

    const auto counters = holder.midiSender.counters();
    EXPECT_GT (sink.count.load(), s.fullFrame ? 100 : 400);
    EXPECT_EQ (counters.queueFull, 0);
    EXPECT_EQ (counters.sent, sink.count.load());
    // The output starts with a full frame in either mode (a locate), then quarter frames.
    EXPECT_EQ (sink.firstBytes[0], 0xf0);
}

INSTANTIATE_TEST_SUITE_P (Modes, HolderCallbackRealtime,
                          ::testing::Values (HolderScenario { "quarterFrames", false, 256 },
                                             HolderScenario { "quarterFramesBigBlocks", false, 2048 },
                                             HolderScenario { "fullFrames", true, 512 }),
                          testsupport::CaseName());
}   // namespace
