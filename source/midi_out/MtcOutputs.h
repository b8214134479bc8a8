#pragma once

// Where the processor's MIDI Time Code leaves the standalone app, and the device clock
// it is made on.
//
// MtcOutputs is the processor's MidiBlockObserver: each block's messages go to the
// TimedMidiSender (the "MIDI Output:" device, or a sink chosen with useMidiSink) and,
// while the audio device is JACK, to the JackMtcPort, which it opens and closes as the
// device manager changes devices.
//
// Around each device callback (beginCycle ... endCycle) it keeps the processor on the
// device's own clock: the input the device lost since the previous callback
// (DeviceClockTracker: JACK's frame clock, read through the MTC port's client, else
// the device's xrun count, judged by the callbacks' instants) moves the processor's
// sample clock on, so the sender's block clock and the JACK port's frame stamps stay
// in step with it; and the processor's MTC output delay follows the block size the
// device actually delivers (JACK may change its period without JUCE restarting the
// device). A new block size also makes the device's latencies worth reading again
// (JACK's grow with its period): the message thread reads them then, and once a
// second besides, as nothing promises that a device's latency getters are safe on the
// audio thread; both the MTC output delay and the generator's delay follow from the
// next callback on.
//
// Threads: beginCycle, endCycle and the observer's callback on the audio thread, where
// they allocate, lock and wait for nothing; everything else on the message thread. The
// audio thread reaches the processor and the JACK port only inside a cycle, through
// pointers it takes at the cycle's start; the message thread takes either away by
// clearing its pointer and then waiting for the cycle in progress, if any, to end (a
// second at most: see cycleWaitLimitMs).

#include "DeviceClockTracker.h"
#include "JackMtcPort.h"
#include "PluginProcessor.h"
#include "TimedMidiSender.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <optional>
#include <memory>

namespace KelStandalone
{
class MtcOutputs : private PluginProjectAudioProcessor::MidiBlockObserver,
                   private juce::ChangeListener,
                   private juce::Timer
{
public:
    MtcOutputs() = default;
    ~MtcOutputs() override;

    // The processor whose MIDI leaves here and whose clock and output delay are kept;
    // null for none. Sets (or clears) this as its MidiBlockObserver. Message thread.
    void attach (PluginProjectAudioProcessor* processorToServe);

    // Message thread, while the device's callbacks are not running: its rate, block
    // size and latencies from now on. Sets the processor's output delay, starts the
    // clock tracking and the sender's block clock afresh, and drops what is pending.
    // While the device runs, a timer on the message thread reads its latencies again
    // when the audio thread finds the block size changed, and once a second.
    void deviceStarting (juce::AudioIODevice& device);
    // Message thread, once the device's callbacks have stopped: nothing goes out any
    // more (the device manager may close the MIDI output once this returns).
    void deviceStopped();

    // Message thread, callbacks stopped: the sender's destination from now on (null:
    // none), unless a sink chosen with useMidiSink takes precedence.
    void connectMidiOutput (juce::MidiOutput* output);

    // Sends MIDI to the given sink instead of the "MIDI Output:" device (null: back to
    // the device). Message thread; what is pending is dropped.
    void useMidiSink (TimedMidiSender::Sink* sink);

    // The clock the callbacks' instants are read on (null, the default: the sender's
    // steady clock), for tests that drive a device's time themselves; the sender's due
    // times are then on that clock too. Message thread, while the callbacks are not
    // running.
    void useCycleClock (TimedMidiSender::Clock* clock) noexcept;

    // Message thread: opens the JACK MTC port now if the device is JACK, and from now on
    // as devices change (an open port is kept across restarts of a JACK device, so the
    // user's connections survive; another device type closes it). stopFollowing ends
    // that; the port stays until it is replaced or this is destroyed.
    void followDevices (juce::AudioDeviceManager& manager);
    void stopFollowing();

    // The JACK MIDI port that carries the MIDI Time Code while the audio device is
    // JACK; null otherwise, and while no JACK server can be reached.
    JackMtcPort* getJackMtcPort() const noexcept { return jackPortOwned.get(); }

    // Message thread: puts the given port (or none) in place of the current one, which
    // is closed once the audio thread cannot be using it.
    void replaceJackMtcPort (std::unique_ptr<JackMtcPort> newPort);

    // Audio thread, around each device callback's processing (numSamples: the block it
    // delivered). beginCycle moves the processor's sample clock on by the input lost
    // since the previous callback and follows a change of block size.
    void beginCycle (int numSamples) noexcept;
    void endCycle() noexcept;

    // Told, on the audio thread, of each block the sender has timed: where it starts on
    // the processor's sample clock, its length, and the sender's clock when its device
    // callback began. Outputs that keep their own copy of the sender's block clock
    // (network timecode) time their packets from it. Must not allocate or block.
    struct BlockTimingObserver
    {
        virtual ~BlockTimingObserver() = default;
        virtual void blockTimed (int64_t blockStartSample, int numSamples, int64_t callbackNs) noexcept = 0;
    };
    // Message thread; null for none. Once it returns, the old one is out of use (it
    // waits for a cycle in progress, as attach does).
    void setBlockTimingObserver (BlockTimingObserver* o);

    // Sends the processor's MIDI to the chosen output at the due times of its messages.
    TimedMidiSender sender;

    // How long attaching, detaching or replacing waits for a cycle in progress. A cycle
    // still running after it hangs: the wait gives up, and what the cycle took (the
    // processor's observer, the JACK port) is left as it is rather than changed or
    // closed under it; a port so given up is never closed.
    static constexpr int cycleWaitLimitMs = 1000;

    // True once a wait has given up on a hung cycle (message thread).
    bool hasGivenUpOnACycle() const noexcept { return gaveUpOnACycle; }

private:
    void midiBlockReady (const juce::MidiBuffer& messages, int64_t blockStartSample, int numSamples) noexcept override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    static constexpr int latencyPollMs = 20;   // how soon a new block size's latencies are read
    int ticksSinceLatencyRead = 0;

    // The input and output latency, in one atomic so the audio thread never sees half
    // of a new pair.
    static uint64_t packLatencies (int input, int output) noexcept;
    static int inputLatencyOf (uint64_t packed) noexcept { return (int) (int32_t) (uint32_t) (packed >> 32); }
    static int outputLatencyOf (uint64_t packed) noexcept { return (int) (int32_t) (uint32_t) packed; }
    // Message thread: reads the device's latencies and hands them to the audio thread.
    void readLatencies (juce::AudioIODevice& from);

    void updateJackMtcPort();
    // Message thread: true once the audio thread is outside any cycle that began before
    // the call; false when that cycle has not ended after cycleWaitLimitMs (it hangs
    // inside the device callback), and what it took must then be left alone.
    bool waitForCycleInProgress() const;

    // Published for the audio thread, which takes them at the start of each cycle.
    std::atomic<PluginProjectAudioProcessor*> processor { nullptr };
    std::atomic<JackMtcPort*> jackPort { nullptr };
    std::atomic<uint32_t> cycleCount { 0 };     // odd while the audio thread is inside a cycle
    std::atomic<bool> delayToApply { false };   // a newly attached processor awaits its delay
    std::atomic<TimedMidiSender::Clock*> cycleClock { nullptr };
    std::atomic<BlockTimingObserver*> blockTimingObserver { nullptr };

    std::unique_ptr<JackMtcPort> jackPortOwned;
    juce::AudioDeviceManager* deviceManager = nullptr;
    mutable bool gaveUpOnACycle = false;

    std::unique_ptr<MidiOutputSink> midiDeviceSink;   // wraps the device manager's default output
    TimedMidiSender::Sink* midiSinkOverride = nullptr;

    // Set while the callbacks are stopped; read by the audio thread and the timer.
    // JUCE's JACK device stops its callbacks from a thread of JACK's when the server
    // shuts down, so deviceStopped may clear it there while the timer runs.
    std::atomic<juce::AudioIODevice*> device { nullptr };
    // The latencies last read, for the message thread, and as published for the audio
    // thread: latenciesStale asks the message thread to read them again (the block size
    // changed), latenciesFresh tells the audio thread a new pair awaits.
    int inputLatency = 0;
    int outputLatency = 0;
    std::atomic<uint64_t> publishedLatencies { 0 };
    std::atomic<bool> latenciesStale { false }, latenciesFresh { false };
    std::atomic<int> blockSize { 0 };   // the block the output delay was last set for
    DeviceClockTracker clockTracker;

    // Audio thread only.
    PluginProjectAudioProcessor* cycleProcessor = nullptr;
    JackMtcPort* cyclePort = nullptr;
    std::optional<uint32_t> cycleFrame;   // the JACK frame time the current callback began at
    int64_t callbackStartNs = 0;    // the sender's clock when the current callback began
    bool cycleBegins = false;       // no block of the current callback seen yet
    int64_t cycleStartSample = 0;   // the processor's sample count at its first block

    JUCE_DECLARE_NON_COPYABLE (MtcOutputs)
};
}   // namespace KelStandalone
