#include "MtcOutputs.h"

#include <chrono>
#include <thread>

namespace KelStandalone
{
MtcOutputs::~MtcOutputs()
{
    stopTimer();
    stopFollowing();
    attach (nullptr);
    replaceJackMtcPort (nullptr);

    // The sinks go before the sender stops: it must not be holding one.
    sender.setSink (nullptr);
    sender.stop();
}

//==============================================================================
void MtcOutputs::attach (PluginProjectAudioProcessor* processorToServe)
{
    auto* previous = processor.exchange (nullptr);
    const bool cycleEnded = waitForCycleInProgress();
    // The JACK port's MIDI Time Code in goes to the processor served.
    if (jackPortOwned != nullptr)
        jackPortOwned->setInputSink (processorToServe != nullptr ? &processorToServe->getMtcInput() : nullptr);

    // A hung cycle may still hand the previous processor's blocks here.
    if (previous != nullptr && previous != processorToServe && cycleEnded)
        previous->setMidiBlockObserver (nullptr);

    if (processorToServe == nullptr)
        return;

    processorToServe->setMidiBlockObserver (this);
    if (device.load() != nullptr)
    {
        processorToServe->setMtcOutputDelaySamples (mtcOutputDelaySamples (inputLatency, blockSize.load()));
        // The device usually starts before the processor is attached: deviceStarting
        // found no processor to give the generator's delay to.
        processorToServe->setGeneratorDelaySamples (inputLatency + outputLatency);
    }

    // The audio thread sets the delay again for the block size it finds, in case that
    // changed while the processor was being attached.
    processor.store (processorToServe);
    delayToApply.store (true);
}

bool MtcOutputs::waitForCycleInProgress() const
{
    // A cycle that began before the pointers were cleared ends with the count's next
    // change; one that begins after it finds them cleared.
    const auto seen = cycleCount.load();
    if ((seen & 1u) == 0)
        return true;

    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (cycleWaitLimitMs);
    while (cycleCount.load() == seen)
    {
        if (std::chrono::steady_clock::now() >= limit)
        {
            gaveUpOnACycle = true;
            return false;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    return true;
}

//==============================================================================
void MtcOutputs::deviceStarting (juce::AudioIODevice& startingDevice)
{
    device.store (&startingDevice);
    latenciesStale.store (false);
    ticksSinceLatencyRead = 0;
    readLatencies (startingDevice);
    latenciesFresh.store (false);   // the delays are set here
    blockSize.store (startingDevice.getCurrentBufferSizeSamples());
    clockTracker.reset (startingDevice.getCurrentSampleRate());

    // MIDI Time Code is scheduled this much ahead, so each message leaves as the frame
    // it names begins at the input.
    if (auto* p = processor.load())
    {
        p->setMtcOutputDelaySamples (mtcOutputDelaySamples (inputLatency, blockSize.load()));
        // Jammed code leaves the output as the input's frame of the same time arrives.
        p->setGeneratorDelaySamples (inputLatency + outputLatency);
    }

    sender.deviceStarting (startingDevice.getCurrentSampleRate());
    startTimer (latencyPollMs);
}

void MtcOutputs::deviceStopped()
{
    // JUCE's JACK device reports a server shutdown from a thread of JACK's: the
    // timer's lock makes stopping it safe from there.
    stopTimer();

    // The device manager may close the output once this returns: nothing may be
    // sending to it any more, and what is pending is stale.
    connectMidiOutput (nullptr);
    device.store (nullptr);
}

static_assert (std::atomic<uint64_t>::is_always_lock_free, "the audio thread reads the latencies without a lock");

uint64_t MtcOutputs::packLatencies (int input, int output) noexcept
{
    return (uint64_t) (uint32_t) input << 32 | (uint64_t) (uint32_t) output;
}

void MtcOutputs::readLatencies (juce::AudioIODevice& from)
{
    inputLatency = from.getInputLatencyInSamples();
    outputLatency = from.getOutputLatencyInSamples();
    const auto latencies = packLatencies (inputLatency, outputLatency);
    if (publishedLatencies.exchange (latencies) != latencies)
        latenciesFresh.store (true);
}

void MtcOutputs::timerCallback()
{
    // JACK may change its period without JUCE restarting the device, and its port
    // latencies change with it; they also change with what is connected upstream of
    // the app's ports, which restarts nothing either. The getters are read here
    // rather than on the audio thread: JUCE's JACK device asks libjack, whose latency
    // calls are not documented as real-time safe (and JACK2's may sleep off its
    // process thread while the graph changes, which is fine here). A new block size
    // has them read at the next tick, and they are read once a second anyway.
    auto* current = device.load();
    if (current == nullptr)
        return;

    const bool due = ++ticksSinceLatencyRead >= 1000 / latencyPollMs;
    if (latenciesStale.exchange (false) || due)
    {
        ticksSinceLatencyRead = 0;
        readLatencies (*current);
    }
}

void MtcOutputs::connectMidiOutput (juce::MidiOutput* output)
{
    sender.setSink (nullptr);   // waits for a send in progress to the old output
    midiDeviceSink.reset();

    if (output != nullptr)
        midiDeviceSink = std::make_unique<MidiOutputSink> (*output);

    sender.setSink (midiSinkOverride != nullptr ? midiSinkOverride : midiDeviceSink.get());
}

void MtcOutputs::useCycleClock (TimedMidiSender::Clock* clock) noexcept
{
    cycleClock.store (clock);
}

void MtcOutputs::useMidiSink (TimedMidiSender::Sink* sink)
{
    midiSinkOverride = sink;
    sender.setSink (midiSinkOverride != nullptr ? midiSinkOverride : midiDeviceSink.get());
}

//==============================================================================
void MtcOutputs::followDevices (juce::AudioDeviceManager& manager)
{
    stopFollowing();

    // The device manager announces every change of device asynchronously, on the
    // message thread and outside its locks: the place to open or close the port. The
    // device open now was announced before anyone listened.
    deviceManager = &manager;
    deviceManager->addChangeListener (this);
    updateJackMtcPort();
}

void MtcOutputs::stopFollowing()
{
    if (deviceManager == nullptr)
        return;

    deviceManager->removeChangeListener (this);
    deviceManager = nullptr;
}

void MtcOutputs::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateJackMtcPort();
}

void MtcOutputs::updateJackMtcPort()
{
    // A JACK device that is closed for a moment (a restart) keeps the port; only
    // another device type closes it.
    if (deviceManager->getCurrentAudioDeviceType() != "JACK")
    {
        if (jackPortOwned != nullptr)
            replaceJackMtcPort (nullptr);
        return;
    }

    // A port whose server went away is replaced once a JACK device is open again.
    // Not before: a client opened after the server has gone makes libjack free every
    // dead client of the process, JUCE's included, which JUCE still uses afterwards.
    auto* current = deviceManager->getCurrentAudioDevice();
    if (current != nullptr && current->isOpen() && (jackPortOwned == nullptr || ! jackPortOwned->isAlive()))
        replaceJackMtcPort (JackMtcPort::open());
}

void MtcOutputs::replaceJackMtcPort (std::unique_ptr<JackMtcPort> newPort)
{
    jackPort.store (nullptr);
    const bool cycleEnded = waitForCycleInProgress();

    // The old port is closed as newPort goes out of scope, unless a hung cycle may still
    // be writing to it: then it is let go without closing (the process is on its way
    // out, or its audio thread is lost in any case).
    if (jackPortOwned != nullptr)
        jackPortOwned->setInputSink (nullptr);
    std::swap (jackPortOwned, newPort);
    if (! cycleEnded)
        (void) newPort.release();
    if (auto* served = processor.load(); served != nullptr && jackPortOwned != nullptr)
        jackPortOwned->setInputSink (&served->getMtcInput());
    jackPort.store (jackPortOwned.get());
}

//==============================================================================
void MtcOutputs::beginCycle (int numSamples) noexcept
{
    cycleCount.fetch_add (1);
    const bool newProcessor = delayToApply.load (std::memory_order_relaxed) && delayToApply.exchange (false);
    cycleProcessor = processor.load();
    cyclePort = jackPort.load();

    // The sender fits its clock to the instants the callbacks begin at, and the clock
    // tracker judges the device's xruns by them.
    auto* clock = cycleClock.load (std::memory_order_relaxed);
    callbackStartNs = clock != nullptr ? clock->nowNs() : sender.nowNs();
    cycleBegins = true;

    cycleFrame = cyclePort != nullptr ? cyclePort->cycleFrameTime() : std::nullopt;
    auto* cycleDevice = device.load (std::memory_order_relaxed);
    const int xruns = cycleDevice != nullptr ? cycleDevice->getXRunCount() : -1;
    const auto lost = clockTracker.lostBefore (numSamples, xruns, cycleFrame, callbackStartNs);

    if (cycleProcessor == nullptr)
        return;

    cycleProcessor->advanceSampleClock (lost, lost > 0 ? clockTracker.lossHeardAfter() : 0, clockTracker.lossSeenInCallbacks());

    // MIDI Time Code from the JACK port comes stamped on the frame clock: this cycle's
    // first frame is the next block's first sample.
    if (cycleFrame.has_value())
        cycleProcessor->setMtcInputClock (1.0, (double) cycleProcessor->getSamplePosition() - (double) *cycleFrame);

    // A new block size sets the MTC delay for it at once, with the latencies known so
    // far, and asks the message thread to read them again; the delays follow the
    // latencies it publishes from the callback after.
    const bool blockChanged = numSamples != blockSize.load (std::memory_order_relaxed);
    const bool newLatencies = latenciesFresh.load (std::memory_order_relaxed) && latenciesFresh.exchange (false);
    if (blockChanged)
    {
        blockSize.store (numSamples, std::memory_order_relaxed);
        latenciesStale.store (true);
    }

    if (blockChanged || newLatencies || newProcessor)
    {
        const auto latencies = publishedLatencies.load();
        cycleProcessor->setMtcOutputDelaySamples (mtcOutputDelaySamples (inputLatencyOf (latencies), numSamples));
        cycleProcessor->setGeneratorDelaySamples (inputLatencyOf (latencies) + outputLatencyOf (latencies));
        cycleProcessor->setFollowOutputLatencySamples (outputLatencyOf (latencies));
    }
}

void MtcOutputs::endCycle() noexcept
{
    cycleProcessor = nullptr;
    cyclePort = nullptr;
    cycleCount.fetch_add (1);
}

// Inside processBlock, on the audio thread.
void MtcOutputs::setBlockTimingObserver (BlockTimingObserver* o)
{
    blockTimingObserver.store (o, std::memory_order_release);
    waitForCycleInProgress();
}

void MtcOutputs::midiBlockReady (const juce::MidiBuffer& messages, int64_t blockStartSample, int numSamples) noexcept
{
    sender.pushBlock (messages, blockStartSample, numSamples, callbackStartNs);
    if (auto* timing = blockTimingObserver.load (std::memory_order_acquire))
        timing->blockTimed (blockStartSample, numSamples, callbackStartNs);

    // The first block of a device cycle starts the cycle; the player may (in
    // principle) split a cycle into several blocks.
    if (cycleBegins)
    {
        cycleStartSample = blockStartSample;
        cycleBegins = false;
    }

    if (cyclePort != nullptr && cycleFrame.has_value())
        cyclePort->pushBlock (messages, (int) (blockStartSample - cycleStartSample), *cycleFrame);
}
}   // namespace KelStandalone
