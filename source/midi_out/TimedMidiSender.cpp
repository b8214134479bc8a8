#include "TimedMidiSender.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace KelStandalone
{
int64_t mtcOutputDelaySamples (int inputLatencySamples, int blockSizeSamples) noexcept
{
    return (int64_t) std::max (0, inputLatencySamples) + 2 * (int64_t) std::max (0, blockSizeSamples);
}

//==============================================================================
void BlockClock::reset (double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    nominalPeriodNs = 1.0e9 / rate;
    maxGapSamples = (int64_t) std::llround (maxGapSeconds * rate);
    periodNs = nominalPeriodNs;
    running = false;
}

int64_t BlockClock::restart (int64_t blockStartSample, int numSamples, int64_t callbackNs) noexcept
{
    running = true;
    ++restartCount;
    originNs = callbackNs;
    periodNs = nominalPeriodNs;
    predictedNs = numSamples * periodNs;
    lockedSeconds = 0.0;
    lateNs = 0.0;
    lateRun = 0;
    lastCallbackNs = callbackNs;
    expectedSample = blockStartSample + numSamples;
    previousNumSamples = numSamples;
    return callbackNs;
}

int64_t BlockClock::update (int64_t blockStartSample, int numSamples, int64_t callbackNs) noexcept
{
    if (numSamples <= 0)
        return running ? originNs + (int64_t) std::llround (predictedNs) : callbackNs;

    // Input the device lost: its callbacks went on at its own pace meanwhile.
    if (running && blockStartSample > expectedSample && blockStartSample - expectedSample < maxGapSamples)
    {
        predictedNs += (double) (blockStartSample - expectedSample) * periodNs;
        expectedSample = blockStartSample;
    }

    if (! running || blockStartSample != expectedSample)
        return restart (blockStartSample, numSamples, callbackNs);

    // A device driven by its input calls back once a block has come in: after a
    // change of block size (a JACK period change) the callback follows the end of the
    // new block, not a block of the old size.
    predictedNs += (double) (numSamples - previousNumSamples) * periodNs;
    previousNumSamples = numSamples;

    const double blockNs = numSamples * periodNs;
    const double error = (double) (callbackNs - originNs) - predictedNs;
    const double limitNs = std::max ((double) jumpFloorNs, blockNs);

    // Earlier than the clock allows: the clock is wrong (a step, a new device).
    if (error < -limitNs)
        return restart (blockStartSample, numSamples, callbackNs);

    // Adriaensen's loop, per sample rather than per period so blocks may vary: the
    // filtered instant of this callback is the prediction made at the previous one.
    const double smoothedNs = predictedNs;

    // A callback this late is a stall of the audio thread; the callbacks after it catch
    // up. It says nothing about the device's clock, so the loop coasts. Only when the
    // lateness lasts (the device really moved on, as in an xrun) does it start afresh.
    // Callbacks that follow a stall closely are catching up and do not count towards
    // that; late callbacks at the device's own pace do.
    const bool atDevicePace = (double) (callbackNs - lastCallbackNs) > 0.5 * blockNs;
    lastCallbackNs = callbackNs;

    if (error > limitNs)
    {
        if (atDevicePace)
            lateNs += blockNs;
        if (lateNs > (double) persistentLateNs)
            return restart (blockStartSample, numSamples, callbackNs);

        predictedNs += blockNs;
        expectedSample = blockStartSample + numSamples;
        return originNs + (int64_t) std::llround (smoothedNs);
    }
    lateNs = 0.0;

    const double bandwidthHz = std::max (0.05, 2.0 / (1.0 + 2.0 * lockedSeconds));
    const double omega = std::min (0.5, 2.0 * juce::MathConstants<double>::pi * bandwidthHz * blockNs * 1.0e-9);
    const double b = std::sqrt (2.0) * omega;
    const double c = omega * omega;

    // Wake-up lateness is one-sided and heavy-tailed: a few late callbacks would pull
    // a plain loop late for seconds. Once settled, a late callback counts at most
    // lateClampNs, an early one fully, so the loop rests near the early edge of the
    // callbacks, where the device's own timing is, and stray late ones barely move
    // it. While it settles, and whenever every one of a run of callbacks is late (the
    // loop itself is early, its period too short), errors count in full: clamped,
    // such a loop would take minutes to come back.
    lateRun = error > (double) lateClampNs ? lateRun + 1 : 0;
    const bool settled = lockedSeconds >= settleSeconds;
    const double counted = settled && lateRun < lateRunToUnclamp ? std::min (error, (double) lateClampNs) : error;
    predictedNs += b * counted + blockNs;
    periodNs += c * counted / numSamples;
    lockedSeconds += blockNs * 1.0e-9;
    expectedSample = blockStartSample + numSamples;

    // Keep the relative instants small, so their precision never runs out.
    if (predictedNs > 1.0e9)
    {
        const auto shift = (int64_t) predictedNs - 1'000'000;
        originNs += shift;
        predictedNs -= (double) shift;
        return originNs + (int64_t) std::llround (smoothedNs - (double) shift);
    }

    return originNs + (int64_t) std::llround (smoothedNs);
}

//==============================================================================
int64_t TimedMidiSender::SteadyClock::nowNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

TimedMidiSender::TimedMidiSender() : TimedMidiSender (steadyClock, Options {}) {}

TimedMidiSender::TimedMidiSender (Clock& clockToUse, Options optionsToUse)
    : clock (clockToUse), options (optionsToUse)
{
    const auto size = juce::nextPowerOfTwo (std::max (2, options.capacity));
    ring.resize ((size_t) size);
    mask = (uint32_t) size - 1;
    blockClock.reset (48000.0);
}

TimedMidiSender::~TimedMidiSender()
{
    stop();
}

void TimedMidiSender::start()
{
    // Above the usual audio threads: each wake does a few microseconds of work, and its
    // timing is the whole point. A push or a stop wakes it; each wake pumps again.
    const auto step = [this] (int64_t now) { return pump (now); };
    thread.start (clock, step, 10, options.realtimeThread);
}

void TimedMidiSender::stop() { thread.stop(); }

//==============================================================================
void TimedMidiSender::deviceStarting (double sampleRate)
{
    discardPending();
    blockClock.reset (sampleRate);
}

void TimedMidiSender::setSink (Sink* newSink)
{
    const std::lock_guard<std::mutex> lock (sinkLock);
    sink = newSink;
    sinkPresent.store (newSink != nullptr);
    generation.fetch_add (1);
}

void TimedMidiSender::discardPending() noexcept
{
    generation.fetch_add (1);
    thread.wake();
}

void TimedMidiSender::pushBlock (const juce::MidiBuffer& messages, int64_t blockStartSample, int numSamples,
                                 int64_t callbackNs) noexcept
{
    const int64_t blockStartNs = blockClock.update (blockStartSample, numSamples, callbackNs);
    clockRestarts.store (blockClock.restarts(), std::memory_order_relaxed);

    if (! sinkPresent.load (std::memory_order_acquire) || messages.isEmpty())
        return;

    const double nsPerSample = blockClock.nanosPerSample();
    const double firstDueNs = (double) blockStartNs + numSamples * nsPerSample;
    const uint32_t currentGeneration = generation.load (std::memory_order_acquire);
    const uint32_t read = readIndex.load (std::memory_order_acquire);
    uint32_t write = writeIndex.load (std::memory_order_relaxed);
    int64_t lostToFull = 0, lostToLength = 0;

    for (const auto metadata : messages)
    {
        if (metadata.numBytes > maxMessageBytes || metadata.numBytes <= 0)
        {
            ++lostToLength;
            continue;
        }

        if (write - read > mask)
        {
            ++lostToFull;
            continue;
        }

        auto& entry = ring[write & mask];
        entry.dueNs = (int64_t) std::llround (firstDueNs + metadata.samplePosition * nsPerSample);
        entry.generation = currentGeneration;
        entry.size = (uint8_t) metadata.numBytes;
        std::memcpy (entry.bytes, metadata.data, (size_t) metadata.numBytes);
        ++write;
    }

    if (lostToFull > 0)
        queueFull.fetch_add (lostToFull, std::memory_order_relaxed);
    if (lostToLength > 0)
        tooLong.fetch_add (lostToLength, std::memory_order_relaxed);

    if (write != writeIndex.load (std::memory_order_relaxed))
    {
        writeIndex.store (write, std::memory_order_release);
        thread.wake();
    }
}

int64_t TimedMidiSender::pump (int64_t nowNs)
{
    const uint32_t write = writeIndex.load (std::memory_order_acquire);
    uint32_t read = readIndex.load (std::memory_order_relaxed);

    for (; read != write; ++read)
    {
        const auto& entry = ring[read & mask];

        if (entry.dueNs > nowNs && entry.generation == generation.load (std::memory_order_acquire))
            break;

        {
            // The generation is checked again under the lock that setSink takes, so
            // nothing pending from before a change reaches the new sink.
            const std::lock_guard<std::mutex> lock (sinkLock);

            if (entry.generation != generation.load (std::memory_order_acquire) || sink == nullptr)
            {
                discarded.fetch_add (1, std::memory_order_relaxed);
                continue;
            }

            sink->send (entry.bytes, entry.size, entry.dueNs, nowNs);
        }

        sent.fetch_add (1, std::memory_order_relaxed);
        const int64_t lateness = nowNs - entry.dueNs;
        if (lateness > options.lateAfterNs)
            late.fetch_add (1, std::memory_order_relaxed);
        if (lateness > maxLatenessNs.load (std::memory_order_relaxed))
            maxLatenessNs.store (lateness, std::memory_order_relaxed);
    }

    readIndex.store (read, std::memory_order_release);
    return read != write ? ring[read & mask].dueNs : nothingPending;
}

TimedMidiSender::Counters TimedMidiSender::counters() const noexcept
{
    Counters c;
    c.sent = sent.load();
    c.late = late.load();
    c.discarded = discarded.load();
    c.queueFull = queueFull.load();
    c.tooLong = tooLong.load();
    c.maxLatenessNs = maxLatenessNs.load();
    c.clockRestarts = clockRestarts.load();
    return c;
}

int64_t TimedMidiSender::pendingCount() const noexcept
{
    return (int64_t) (writeIndex.load() - readIndex.load());
}

//==============================================================================
struct MidiOutputSink::DeviceOutput : Output
{
    explicit DeviceOutput (juce::MidiOutput& o) : device (o) {}
    void sendMessageNow (const juce::MidiMessage& message) override { device.sendMessageNow (message); }
    juce::MidiOutput& device;
};

MidiOutputSink::MidiOutputSink (juce::MidiOutput& output)
    : deviceOutput (std::make_unique<DeviceOutput> (output)), out (*deviceOutput)
{
    makeLongMessages();
}

MidiOutputSink::MidiOutputSink (Output& output) : out (output)
{
    makeLongMessages();
}

MidiOutputSink::~MidiOutputSink() = default;

void MidiOutputSink::makeLongMessages()
{
    // System exclusive shapes, so JUCE takes them for messages of their length.
    uint8_t shape[TimedMidiSender::maxMessageBytes] {};
    shape[0] = 0xf0;

    for (int size = inlineBytes + 1; size <= TimedMidiSender::maxMessageBytes; ++size)
    {
        shape[size - 1] = 0xf7;
        longMessages.emplace_back (shape, size);
        shape[size - 1] = 0;
    }
}

void MidiOutputSink::send (const uint8_t* bytes, int size, int64_t, int64_t)
{
    if (size <= 0 || size > TimedMidiSender::maxMessageBytes)
        return;

    if (size <= inlineBytes)
    {
        out.sendMessageNow (juce::MidiMessage (bytes, size));
        return;
    }

    // The message owns its heap bytes; only their contents change, never their length.
    auto& message = longMessages[(size_t) (size - inlineBytes - 1)];
    std::memcpy (const_cast<uint8_t*> (message.getRawData()), bytes, (size_t) size);
    out.sendMessageNow (message);
}
} // namespace KelStandalone
