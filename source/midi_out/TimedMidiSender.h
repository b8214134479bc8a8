#pragma once

// Sends each block's MIDI at the moment its sample position stands for, not when the
// audio callback happens to run.
//
// The audio thread hands over a block with pushBlock: every message gets a due time
// on the monotonic clock and goes into a preallocated single-producer,
// single-consumer queue, without locking, allocating or waiting. A sender thread of
// its own (SCHED_FIFO where the system grants it) sleeps until the oldest message is
// due and passes it to the sink.
//
// Due time = the block's start on a smoothed clock + one block + position / rate.
// The smoothed clock (BlockClock) fits the callback instants against the running
// sample count with a second-order delay-locked loop, so the wake-up jitter of the
// audio thread never reaches the wire; the extra block of delay leaves room for a
// callback that runs late. A message that could only leave late still leaves, and
// is counted; a full queue counts what it could not take. Changing the sink (another
// output, or none while the device is stopped) discards whatever is pending.
//
// Threads: pushBlock only on the audio thread; setSink, discardPending, start and
// stop on the message thread; pump on the sender thread (or a test's thread, with a
// clock of its own, while the sender thread is not running).

#include <juce_audio_basics/juce_audio_basics.h>

#include "SenderThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace juce { class MidiOutput; }

namespace KelStandalone
{
// The delay, in samples, from a sample at the device input to the MIDI message made
// for it leaving the machine: the input latency, one block before the callback sees
// the sample and one more block before the sender lets the message go.
int64_t mtcOutputDelaySamples (int inputLatencySamples, int blockSizeSamples) noexcept;

//==============================================================================
// Smoothed instants of audio blocks: a second-order delay-locked loop over the
// callback instants (ns) against the running sample count. Its bandwidth starts wide
// so it locks within a second, and narrows to a twentieth of a hertz; once settled, a
// callback later than predicted counts at most lateClampNs (unless a run of them is),
// so stray late ones barely move it. A callback
// later than the prediction by more than a block (and at least jumpFloorNs) is a
// stall and leaves the loop untouched. It starts afresh after reset, when the sample
// count does not continue the previous block, when a callback comes that much earlier
// than predicted, and when callbacks at the device's pace have been that late for
// persistentLateNs (callbacks catching up after a stall do not count): a device
// restart, a clock step, an xrun the sample count does not show.
//
// The sample count is the device's clock: a block that starts up to maxGapSeconds
// after the previous one ended is the device moving on past input it lost (the host
// counts such samples in), and the prediction moves on by as many sample periods.
// A count that runs back, or leaps further, starts the loop afresh. A callback comes
// once its block has come in, so when the block size changes the next instant is
// predicted a block of the new size after the previous block's end.
class BlockClock
{
public:
    static constexpr double maxGapSeconds = 1.0;
    static constexpr int64_t jumpFloorNs = 8'000'000;
    static constexpr int64_t persistentLateNs = 200'000'000;
    static constexpr int64_t lateClampNs = 200'000;
    static constexpr double settleSeconds = 1.0;
    static constexpr int lateRunToUnclamp = 8;

    void reset (double sampleRate) noexcept;

    // The smoothed instant of the callback for the block starting at blockStartSample.
    int64_t update (int64_t blockStartSample, int numSamples, int64_t callbackNs) noexcept;

    // The fitted length of one sample in ns on the callback clock.
    double nanosPerSample() const noexcept { return periodNs; }

    // How many times the loop started afresh (the first block included).
    int64_t restarts() const noexcept { return restartCount; }

private:
    int64_t restart (int64_t blockStartSample, int numSamples, int64_t callbackNs) noexcept;

    double rate = 48000.0;
    double nominalPeriodNs = 1.0e9 / 48000.0;
    int64_t maxGapSamples = 48000;
    bool running = false;
    int64_t expectedSample = 0;
    int64_t originNs = 0;       // instants below are relative to this one
    double predictedNs = 0.0;   // the next callback's instant
    double periodNs = 1.0e9 / 48000.0;
    double lockedSeconds = 0.0;
    double lateNs = 0.0;        // how long callbacks have been too late in a row
    int64_t lastCallbackNs = 0;
    int lateRun = 0;            // callbacks in a row later than lateClampNs
    int previousNumSamples = 0;
    int64_t restartCount = 0;
};

//==============================================================================
class TimedMidiSender
{
public:
    // Where messages go; called on the sender thread (or by pump's caller).
    struct Sink
    {
        virtual ~Sink() = default;
        virtual void send (const uint8_t* bytes, int size, int64_t dueNs, int64_t nowNs) = 0;
    };

    // The monotonic clock the due times are on.
    using Clock = SenderClock;

    // steady_clock, i.e. CLOCK_MONOTONIC on Linux, which the sender thread sleeps on.
    struct SteadyClock : Clock
    {
        int64_t nowNs() noexcept override;
    };

    struct Options
    {
        int capacity = 1024;                  // messages the queue holds
        int64_t lateAfterNs = 1'000'000;      // leaving later than this after its due time counts as late
        bool realtimeThread = true;           // ask for SCHED_FIFO (silently normal otherwise)
    };

    // Messages longer than this (not MIDI Time Code) are not queued; they are counted.
    static constexpr int maxMessageBytes = 16;
    static constexpr int64_t nothingPending = INT64_MAX;

    struct Counters
    {
        int64_t sent = 0;         // passed to a sink
        int64_t late = 0;         // of those, sent more than lateAfterNs after their due time
        int64_t discarded = 0;    // pending when the sink changed or the device stopped
        int64_t queueFull = 0;    // not queued: the queue was full
        int64_t tooLong = 0;      // not queued: longer than maxMessageBytes
        int64_t maxLatenessNs = 0;
        int64_t clockRestarts = 0;
    };

    TimedMidiSender();   // the steady clock and default options
    TimedMidiSender (Clock& clock, Options options);
    ~TimedMidiSender();

    // Message thread. The sender thread runs pump as messages fall due.
    void start();
    void stop();
    bool isRunning() const noexcept { return thread.isRunning(); }
    // True when the sender thread got real-time scheduling.
    bool isRealtime() const noexcept { return thread.isRealtime(); }

    // Message thread, while the device's callbacks are not running: the block clock
    // starts afresh at this rate, and anything pending is dropped.
    void deviceStarting (double sampleRate);

    // Message thread: the destination for messages from now on; null sends nothing
    // (blocks are then not even queued). Waits for a send in progress, so the old
    // sink is out of use once this returns; anything pending is discarded.
    void setSink (Sink* newSink);
    Sink* getSink() const noexcept { return sinkPresent.load() ? sink : nullptr; }

    // Any thread: drops what is queued without waiting for the audio thread.
    void discardPending() noexcept;

    // Audio thread: queues the block's messages with their due times. callbackNs is
    // the clock's time at the start of the device callback that holds the block.
    void pushBlock (const juce::MidiBuffer& messages, int64_t blockStartSample, int numSamples,
                    int64_t callbackNs) noexcept;

    // Sends every queued message due at or before nowNs, in order, and returns the due
    // time of the next one (nothingPending if none). The sender thread's only step.
    int64_t pump (int64_t nowNs);

    int64_t nowNs() noexcept { return clock.nowNs(); }
    Counters counters() const noexcept;
    int64_t pendingCount() const noexcept;

private:
    struct Entry
    {
        int64_t dueNs;
        uint32_t generation;
        uint8_t size;
        uint8_t bytes[maxMessageBytes];
    };

    SteadyClock steadyClock;
    Clock& clock;
    Options options;

    std::vector<Entry> ring;
    uint32_t mask;
    std::atomic<uint32_t> writeIndex { 0 }, readIndex { 0 };
    std::atomic<uint32_t> generation { 0 };

    BlockClock blockClock;   // audio thread (and deviceStarting while stopped)

    std::mutex sinkLock;     // held by the sender thread around each send
    Sink* sink = nullptr;
    std::atomic<bool> sinkPresent { false };

    SenderThread thread;

    std::atomic<int64_t> sent { 0 }, late { 0 }, discarded { 0 }, queueFull { 0 }, tooLong { 0 },
                         maxLatenessNs { 0 }, clockRestarts { 0 };

    JUCE_DECLARE_NON_COPYABLE (TimedMidiSender)
};

//==============================================================================
// The sink for a juce::MidiOutput (the "MIDI Output:" device): sendMessageNow, which
// on Linux writes the event to the ALSA sequencer at once.
//
// It allocates nothing once made. A juce::MidiMessage keeps up to inlineBytes in
// itself and puts longer ones (a 10-byte full-frame message) on the heap, so the sink
// keeps one message of each longer length, allocated here, and rewrites its bytes
// for each send. (What the output itself does with a message is its own affair: ALSA
// sizes its encoder for the longest message it has seen.)
class MidiOutputSink : public TimedMidiSender::Sink
{
public:
    // Where the sink's messages go: the device, or a test's stand-in.
    struct Output
    {
        virtual ~Output() = default;
        virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    };

    static constexpr int inlineBytes = (int) sizeof (void*);

    explicit MidiOutputSink (juce::MidiOutput& output);
    explicit MidiOutputSink (Output& output);
    ~MidiOutputSink() override;

    void send (const uint8_t* bytes, int size, int64_t dueNs, int64_t nowNs) override;

private:
    struct DeviceOutput;

    void makeLongMessages();

    std::unique_ptr<Output> deviceOutput;
    Output& out;
    std::vector<juce::MidiMessage> longMessages;   // [i] is inlineBytes + 1 + i bytes long
};
} // namespace KelStandalone
