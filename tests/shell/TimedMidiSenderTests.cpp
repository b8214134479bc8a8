// The timed MIDI sender on a fake clock: the smoothed block clock, due times, order,
// late messages, discarding on a change of sink, and what a full queue loses; the
// "MIDI Output:" sink's messages, without allocating.
//
// This binary counts heap allocations made by the calling thread
// (tests/support/CallCounter.h).

#include "midi_out/TimedMidiSender.h"
#if ! TACHYFRAME_NO_CALL_COUNTER
 #include "CallCounter.h"
#endif
#include "CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using KelStandalone::BlockClock;
using KelStandalone::TimedMidiSender;

namespace
{
constexpr double rate = 48000.0;
constexpr int64_t ms = 1'000'000;

int64_t samplesToNs (double samples) { return (int64_t) std::llround (samples * 1.0e9 / rate); }

struct FakeClock : TimedMidiSender::Clock
{
    int64_t now = 1'000'000'000'000;
    int64_t nowNs() noexcept override { return now; }
};

struct Sent
{
    std::vector<uint8_t> bytes;
    int64_t dueNs, nowNs;
};

struct RecordingSink : TimedMidiSender::Sink
{
    void send (const uint8_t* bytes, int size, int64_t dueNs, int64_t nowNs) override
    {
        sent.push_back ({ std::vector<uint8_t> (bytes, bytes + size), dueNs, nowNs });
    }
    std::vector<Sent> sent;
};

juce::MidiBuffer quarterFrames (std::initializer_list<std::pair<int, uint8_t>> positionsAndData)
{
    juce::MidiBuffer buffer;
    for (auto [position, data] : positionsAndData)
    {
        const uint8_t message[2] = { 0xf1, data };
        buffer.addEvent (message, 2, position);
    }
    return buffer;
}

//==============================================================================
// Callback instants as a loaded machine gives them: most a little late (exponential,
// a tenth of a millisecond on average), some much later (spikes up to spikeMs, with
// the callbacks after a spike catching up), on a device clock that may run off the
// system clock by some parts per million. After the loop has settled its instants
// must sit just after the true ones, where most callbacks come, however far the
// spikes reach. (A period off by 100 ppm moves a message at the end of a 2048-sample
// block by 4 us.)
struct JitterCase
{
    const char* name;
    int block;
    double spikeProbability;
    double spikeMs;
    double driftPpm;
    double toleranceMs;
    double periodTolerancePpm;
    double firstLateMs = 0.0;   // the callback the clock starts on is this much later
};

class SmoothedBlockClock : public ::testing::TestWithParam<JitterCase> {};

TEST_P (SmoothedBlockClock, FiltersCallbackJitter)
{
    const auto p = GetParam();
    std::mt19937 random (7);
    std::exponential_distribution<double> bulk (1.0 / 0.1e6);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    BlockClock clock;
    clock.reset (rate);
    const double truePeriodNs = 1.0e9 / rate * (1.0 + p.driftPpm * 1.0e-6);
    const int64_t t0 = 5'000'000'000'000;

    double earliestMs = 1.0e9, latestMs = -1.0e9, worstRawMs = 0.0;
    double previousCallback = 0.0;
    const int blocks = (int) (40.0 * rate / p.block);
    for (int k = 0; k < blocks; ++k)
    {
        const int64_t start = (int64_t) k * p.block;
        const double trueNs = (double) t0 + (double) start * truePeriodNs;
        double callbackNs = trueNs + bulk (random);
        if (unit (random) < p.spikeProbability)
            callbackNs += unit (random) * p.spikeMs * 1.0e6;
        if (k == 0)
            callbackNs += p.firstLateMs * 1.0e6;
        callbackNs = std::max (callbackNs, previousCallback + 20'000.0);   // catching up after a spike
        previousCallback = callbackNs;

        const auto smoothed = clock.update (start, p.block, (int64_t) std::llround (callbackNs));

        if (start >= (int64_t) (20.0 * rate))   // settled
        {
            const double offsetMs = ((double) smoothed - trueNs) / 1.0e6;
            earliestMs = std::min (earliestMs, offsetMs);
            latestMs = std::max (latestMs, offsetMs);
            worstRawMs = std::max (worstRawMs, (callbackNs - trueNs) / 1.0e6);
        }
    }

    EXPECT_EQ (clock.restarts(), 1);
    EXPECT_GT (earliestMs, -0.05);
    EXPECT_LT (latestMs, p.toleranceMs) << "raw callbacks were up to " << worstRawMs << " ms late";
    EXPECT_NEAR (clock.nanosPerSample(), truePeriodNs, truePeriodNs * p.periodTolerancePpm * 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P (Cases, SmoothedBlockClock,
                          ::testing::Values (JitterCase { "quiet256", 256, 0.0, 0.0, 0.0, 0.2, 10.0 },
                                             JitterCase { "spikes256", 256, 0.05, 7.0, 0.0, 0.3, 20.0 },
                                             JitterCase { "spikes1024", 1024, 0.05, 15.0, 0.0, 0.3, 50.0 },
                                             JitterCase { "spikes2048", 2048, 0.1, 30.0, 0.0, 0.3, 100.0 },
                                             JitterCase { "fastDevice", 1024, 0.02, 5.0, 80.0, 0.3, 20.0 },
                                             JitterCase { "slowDevice", 512, 0.02, 5.0, -80.0, 0.3, 20.0 },
                                             JitterCase { "lateStart256", 256, 0.02, 5.0, 0.0, 0.3, 20.0, 6.0 },
                                             JitterCase { "lateStart2048", 2048, 0.05, 10.0, 0.0, 0.3, 100.0, 6.0 },
                                             JitterCase { "veryLateStart2048", 2048, 0.0, 0.0, 0.0, 0.3, 100.0, 30.0 }),
                          testsupport::CaseName());

//==============================================================================
// When the loop starts afresh: a device restart, a sample count that runs back or
// leaps a second or more, a callback earlier than the clock allows, or lateness that
// lasts (an xrun the count does not show). A single stalled callback leaves the clock
// alone, and so does input the device lost, counted in: the count and the callbacks
// move on together.
struct RestartCase
{
    const char* name;
    int block;
    int64_t sampleSkip;      // added to the next block's start
    int64_t lateNs;          // added to the next callbacks' instants
    int lateBlocks;          // how many callbacks in a row are off by lateNs
    bool restarts;
    bool catchUp = false;    // after the first late one, callbacks come 20 us apart until on time
    bool deviceMovedOn = false;   // the callbacks after the skip come at the skipped samples' instants
};

class BlockClockRestart : public ::testing::TestWithParam<RestartCase> {};

TEST_P (BlockClockRestart, OnlyOnDiscontinuities)
{
    const auto p = GetParam();
    BlockClock clock;
    clock.reset (rate);
    const int64_t t0 = 1'000'000'000;
    int64_t start = 0;
    for (; start < (int64_t) rate * 5; start += p.block)
        clock.update (start, p.block, t0 + samplesToNs ((double) start));
    ASSERT_EQ (clock.restarts(), 1);

    start += p.sampleSkip;
    int64_t smoothed = 0, callback = 0, trueInstant = 0;
    int64_t stallEnd = 0;
    for (int i = 0; i < p.lateBlocks; ++i, start += p.block)
    {
        trueInstant = t0 + samplesToNs ((double) (p.deviceMovedOn ? start : start - p.sampleSkip));
        callback = trueInstant + p.lateNs;
        if (p.catchUp && i > 0)
            callback = std::max (trueInstant, stallEnd + i * 20'000);
        stallEnd = i == 0 ? callback : stallEnd;
        smoothed = clock.update (start, p.block, callback);
    }

    EXPECT_EQ (clock.restarts(), p.restarts ? 2 : 1);
    if (p.restarts)
        EXPECT_EQ (smoothed, callback);   // a fresh start takes the callback's instant
    else
        EXPECT_NEAR ((double) smoothed, (double) trueInstant, 0.05e6);
}

INSTANTIATE_TEST_SUITE_P (Cases, BlockClockRestart,
                          ::testing::Values (RestartCase { "steady", 256, 0, 0, 1, false },
                                             RestartCase { "lateWithinBlock", 1024, 0, 15 * ms, 1, false },
                                             RestartCase { "lateWithinFloor", 128, 0, 6 * ms, 1, false },
                                             RestartCase { "earlyWithinBlock", 2048, 0, -30 * ms, 1, false },
                                             RestartCase { "stall", 256, 0, 30 * ms, 1, false },
                                             RestartCase { "stalls", 256, 0, 12 * ms, 30, false },
                                             RestartCase { "longStallCaughtUp", 256, 0, 400 * ms, 120, false, true },
                                             RestartCase { "xrun", 256, 0, 12 * ms, 60, true },
                                             RestartCase { "xrunBigBlock", 2048, 0, 50 * ms, 6, true },
                                             RestartCase { "clockStepBack", 512, 0, -40 * ms, 1, true },
                                             RestartCase { "lostCycle", 256, 256, 0, 40, false, false, true },
                                             RestartCase { "lostCycles2048", 2048, 3 * 2048, 0, 10, false, false, true },
                                             RestartCase { "lostNearlyASecond", 512, 47000, 0, 40, false, false, true },
                                             RestartCase { "leapOfASecond", 256, 48000, 0, 1, true, false, true },
                                             RestartCase { "sampleRepeat", 256, -256, 0, 1, true }),
                          testsupport::CaseName());

// The device's callbacks move later for good by less than a restart takes (a clock
// step, a changed latency): the loop follows within seconds, although a late
// callback on its own counts for little.
struct StepCase
{
    const char* name;
    int block;
    int64_t stepNs;
};

class BlockClockStep : public ::testing::TestWithParam<StepCase> {};

TEST_P (BlockClockStep, FollowsALastingShift)
{
    const auto p = GetParam();
    BlockClock clock;
    clock.reset (rate);
    const int64_t t0 = 1'000'000'000;
    int64_t smoothed = 0, callback = 0;
    for (int64_t start = 0; start < (int64_t) rate * 50; start += p.block)
    {
        callback = t0 + samplesToNs ((double) start) + (start >= (int64_t) rate * 20 ? p.stepNs : 0);
        smoothed = clock.update (start, p.block, callback);
    }
    EXPECT_EQ (clock.restarts(), 1);
    EXPECT_NEAR ((double) smoothed, (double) callback, 0.1e6);
}

INSTANTIATE_TEST_SUITE_P (Cases, BlockClockStep,
                          ::testing::Values (StepCase { "later256", 256, 5 * ms },
                                             StepCase { "later2048", 2048, 20 * ms },
                                             StepCase { "earlier1024", 1024, -6 * ms }),
                          testsupport::CaseName());

// JACK changes its period without the device restarting: each callback still comes
// as its block has come in, so the first callback of the new size comes a block of
// that size after the previous one's end. The loop stays locked across the change,
// neither early nor started afresh.
struct PeriodChangeCase
{
    const char* name;
    int from, to;
};

void PrintTo (const PeriodChangeCase& c, std::ostream* os) { *os << c.name; }

class BlockClockPeriodChange : public ::testing::TestWithParam<PeriodChangeCase>
{};

TEST_P (BlockClockPeriodChange, StaysOnTheCallbacks)
{
    const auto p = GetParam();
    BlockClock clock;
    clock.reset (rate);
    const int64_t t0 = 1'000'000'000;
    double worstMs = 0.0;
    int64_t start = 0;
    for (int k = 0; start < (int64_t) rate * 10; ++k)
    {
        const int block = start < (int64_t) rate * 5 ? p.from : p.to;
        const auto callback = t0 + samplesToNs ((double) (start + block)) + (k % 3) * 20'000;
        const auto smoothed = clock.update (start, block, callback);
        if (start >= (int64_t) rate * 2)
            worstMs = std::max (worstMs, std::abs ((double) (smoothed - callback)) / 1.0e6);
        start += block;
    }
    EXPECT_EQ (clock.restarts(), 1);
    EXPECT_LT (worstMs, 0.2);
}

INSTANTIATE_TEST_SUITE_P (Cases, BlockClockPeriodChange,
                          ::testing::Values (PeriodChangeCase { "grows256To1024", 256, 1024 },
                                             PeriodChangeCase { "shrinks1024To256", 1024, 256 },
                                             PeriodChangeCase { "shrinks2048To1024", 2048, 1024 },
                                             PeriodChangeCase { "grows64To128", 64, 128 }),
                          testsupport::CaseName());

TEST (BlockClockReset, StartsAfreshOnTheNextBlock)
{
    BlockClock clock;
    clock.reset (rate);
    clock.update (0, 256, 1000);
    clock.update (256, 256, 1000 + samplesToNs (256));
    clock.reset (44100.0);
    EXPECT_EQ (clock.update (512, 256, 77'000'000), 77'000'000);
    EXPECT_EQ (clock.restarts(), 2);
    EXPECT_DOUBLE_EQ (clock.nanosPerSample(), 1.0e9 / 44100.0);
}

//==============================================================================
class SenderTest : public ::testing::Test
{
protected:
    SenderTest() : sender (clock, options()) {}

    static TimedMidiSender::Options options()
    {
        TimedMidiSender::Options o;
        o.capacity = 8;
        o.lateAfterNs = 1 * ms;
        return o;
    }

    void SetUp() override
    {
        sender.deviceStarting (rate);
        sender.setSink (&sink);
    }

    // Pushes a block whose callback runs at the fake clock's "now".
    void push (const juce::MidiBuffer& messages, int block = 256)
    {
        sender.pushBlock (messages, nextSample, block, clock.now);
        nextSample += block;
    }

    FakeClock clock;
    TimedMidiSender sender;
    RecordingSink sink;
    int64_t nextSample = 0;
};

// A block's first callback starts the clock at the callback's instant: message k at
// position p is due one block and p samples later.
struct DueCase
{
    const char* name;
    int block;
    std::vector<int> positions;
};

class SenderDueTimes : public SenderTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P (SenderDueTimes, OneBlockAfterTheCallbackPlusThePosition)
{
    const auto p = GetParam();
    juce::MidiBuffer block;
    for (size_t i = 0; i < p.positions.size(); ++i)
    {
        const uint8_t message[2] = { 0xf1, (uint8_t) i };
        block.addEvent (message, 2, p.positions[i]);
    }
    const int64_t callback = clock.now;
    push (block, p.block);

    // Step the clock one sample at a time across the block's due span.
    for (int s = 0; s <= 2 * p.block; ++s)
        sender.pump (callback + samplesToNs (s));

    ASSERT_EQ (sink.sent.size(), p.positions.size());
    for (size_t i = 0; i < p.positions.size(); ++i)
    {
        const auto due = callback + samplesToNs (p.block + p.positions[i]);
        EXPECT_NEAR ((double) sink.sent[i].dueNs, (double) due, 1.0);
        EXPECT_EQ (sink.sent[i].bytes[1], (uint8_t) i) << "order";
        EXPECT_GE (sink.sent[i].nowNs, sink.sent[i].dueNs) << "never early";
        EXPECT_LT (sink.sent[i].nowNs - sink.sent[i].dueNs, samplesToNs (1) + 1);
    }
    EXPECT_EQ (sender.counters().late, 0);
}

INSTANTIATE_TEST_SUITE_P (Cases, SenderDueTimes,
                          ::testing::Values (DueCase { "one", 256, { 0 } },
                                             DueCase { "spread", 1024, { 0, 480, 960 } },
                                             DueCase { "samePosition", 512, { 10, 10, 10 } },
                                             DueCase { "lastSample", 2048, { 2047 } }),
                          testsupport::CaseName());

// Callbacks late by varying amounts still give evenly spaced due times.
TEST_F (SenderTest, CallbackJitterDoesNotReachTheDueTimes)
{
    std::mt19937 random (3);
    std::uniform_int_distribution<int64_t> lateness (0, 3 * ms);
    const int64_t t0 = clock.now;
    constexpr int block = 256;

    std::vector<int64_t> dues;
    for (int k = 0; k < (int) (30 * rate / block); ++k)
    {
        clock.now = t0 + samplesToNs ((double) k * block) + lateness (random);
        push (quarterFrames ({ { 100, 0x00 } }), block);
        const auto next = sender.pump (clock.now + 20 * ms);
        ASSERT_EQ (next, TimedMidiSender::nothingPending);
    }
    for (const auto& s : sink.sent)
        dues.push_back (s.dueNs);

    // Over the last ten seconds, successive due times are one block apart within 50 us.
    const size_t from = dues.size() - (size_t) (10 * rate / block);
    for (size_t i = from; i < dues.size(); ++i)
        EXPECT_NEAR ((double) (dues[i] - dues[i - 1]), (double) samplesToNs (block), 0.05e6) << i;
}

TEST_F (SenderTest, KeepsOrderAcrossBlocks)
{
    push (quarterFrames ({ { 0, 0x00 }, { 200, 0x10 } }));
    clock.now += samplesToNs (256);
    push (quarterFrames ({ { 0, 0x20 }, { 0, 0x30 }, { 255, 0x40 } }));

    int64_t next = sender.pump (clock.now);
    while (next != TimedMidiSender::nothingPending)
        next = sender.pump (next);

    ASSERT_EQ (sink.sent.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (sink.sent[i].bytes[1], (uint8_t) (i << 4));
}

// A message whose due time has passed still leaves, at once, and is counted as late
// only when it is later than the limit.
struct LateCase
{
    const char* name;
    int64_t pumpAfterDueNs;
    bool late;
};

class SenderLateness : public SenderTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P (SenderLateness, LateMessagesLeaveAndAreCounted)
{
    const int64_t callback = clock.now;
    push (quarterFrames ({ { 128, 0x00 }, { 128, 0x10 } }));
    const int64_t due = callback + samplesToNs (256 + 128);

    EXPECT_EQ (sender.pump (due + GetParam().pumpAfterDueNs), TimedMidiSender::nothingPending);

    ASSERT_EQ (sink.sent.size(), 2u);
    const auto c = sender.counters();
    EXPECT_EQ (c.sent, 2);
    EXPECT_EQ (c.late, GetParam().late ? 2 : 0);
    EXPECT_EQ (c.maxLatenessNs, GetParam().pumpAfterDueNs);
}

INSTANTIATE_TEST_SUITE_P (Cases, SenderLateness,
                          ::testing::Values (LateCase { "onTime", 0, false },
                                             LateCase { "withinLimit", 1 * ms, false },
                                             LateCase { "late", 2 * ms, true },
                                             LateCase { "veryLate", 500 * ms, true }),
                          testsupport::CaseName());

// Whatever is pending when the destination changes or the device stops is dropped
// and counted; what is pushed afterwards goes to the new destination.
enum class Change { otherSink, noSink, deviceRestart, discard };

struct DiscardCase
{
    const char* name;
    Change change;
};

class SenderDiscard : public SenderTest, public ::testing::WithParamInterface<DiscardCase> {};

TEST_P (SenderDiscard, PendingMessagesAreDroppedOnAChange)
{
    RecordingSink other;
    push (quarterFrames ({ { 0, 0x00 }, { 10, 0x10 }, { 20, 0x20 } }));
    ASSERT_EQ (sender.pendingCount(), 3);

    RecordingSink* expectedAfter = &sink;
    switch (GetParam().change)
    {
        case Change::otherSink: sender.setSink (&other); expectedAfter = &other; break;
        case Change::noSink: sender.setSink (nullptr); expectedAfter = nullptr; break;
        case Change::deviceRestart: sender.deviceStarting (rate); nextSample = 0; break;
        case Change::discard: sender.discardPending(); break;
    }

    EXPECT_EQ (sender.pump (clock.now + 1000 * ms), TimedMidiSender::nothingPending);
    EXPECT_TRUE (sink.sent.empty());
    EXPECT_TRUE (other.sent.empty());
    EXPECT_EQ (sender.counters().discarded, 3);

    clock.now += 100 * ms;
    push (quarterFrames ({ { 0, 0x30 } }));
    sender.pump (clock.now + 1000 * ms);

    if (expectedAfter == nullptr)
    {
        EXPECT_EQ (sender.pendingCount(), 0);
        EXPECT_TRUE (sink.sent.empty());
    }
    else
    {
        ASSERT_EQ (expectedAfter->sent.size(), 1u);
        EXPECT_EQ (expectedAfter->sent[0].bytes[1], 0x30);
    }
    EXPECT_EQ (sender.counters().discarded, 3);
}

INSTANTIATE_TEST_SUITE_P (Cases, SenderDiscard,
                          ::testing::Values (DiscardCase { "otherSink", Change::otherSink },
                                             DiscardCase { "noSink", Change::noSink },
                                             DiscardCase { "deviceRestart", Change::deviceRestart },
                                             DiscardCase { "discard", Change::discard }),
                          testsupport::CaseName());

TEST_F (SenderTest, FullQueueCountsWhatItCouldNotTake)
{
    juce::MidiBuffer block;
    for (int i = 0; i < 11; ++i)
    {
        const uint8_t message[2] = { 0xf1, (uint8_t) i };
        block.addEvent (message, 2, i);
    }
    push (block);   // capacity 8

    EXPECT_EQ (sender.pendingCount(), 8);
    EXPECT_EQ (sender.counters().queueFull, 3);

    sender.pump (clock.now + 100 * ms);
    ASSERT_EQ (sink.sent.size(), 8u);
    EXPECT_EQ (sink.sent.back().bytes[1], 7);   // the first eight, in order

    clock.now += samplesToNs (256);
    push (quarterFrames ({ { 0, 0x70 } }));      // room again
    sender.pump (clock.now + 100 * ms);
    EXPECT_EQ (sink.sent.size(), 9u);
    EXPECT_EQ (sender.counters().queueFull, 3);
}

TEST_F (SenderTest, FullFrameSysExFitsAndLongerMessagesAreCounted)
{
    const uint8_t fullFrame[10] = { 0xf0, 0x7f, 0x7f, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xf7 };
    std::vector<uint8_t> longSysEx (40, 0x11);
    longSysEx.front() = 0xf0;
    longSysEx.back() = 0xf7;

    juce::MidiBuffer block;
    block.addEvent (fullFrame, 10, 0);
    block.addEvent (longSysEx.data(), (int) longSysEx.size(), 1);
    push (block);
    sender.pump (clock.now + 100 * ms);

    ASSERT_EQ (sink.sent.size(), 1u);
    EXPECT_EQ (sink.sent[0].bytes, std::vector<uint8_t> (fullFrame, fullFrame + 10));
    EXPECT_EQ (sender.counters().tooLong, 1);
}

TEST_F (SenderTest, WithoutSinkNothingIsQueued)
{
    sender.setSink (nullptr);
    push (quarterFrames ({ { 0, 0x00 } }));
    EXPECT_EQ (sender.pendingCount(), 0);
    EXPECT_EQ (sender.counters().queueFull, 0);
}

#if ! TACHYFRAME_NO_CALL_COUNTER
//==============================================================================
// The "MIDI Output:" sink hands each message on without allocating, once made: short
// ones fit inside a juce::MidiMessage, and each longer length has a message of its
// own whose bytes are rewritten. No MIDI output can be opened here, so a stand-in for
// the device takes the messages: this covers the sender's pump and the sink's message
// building, not what a real output then does with the message.
struct CopyingOutput : KelStandalone::MidiOutputSink::Output
{
    void sendMessageNow (const juce::MidiMessage& message) override
    {
        if (count < received.size())
        {
            auto& copy = received[count];
            copy.size = message.getRawDataSize();
            std::copy_n (message.getRawData(), std::min (copy.size, (int) sizeof (copy.bytes)), copy.bytes);
        }
        ++count;
    }

    struct Copy
    {
        int size;
        uint8_t bytes[TimedMidiSender::maxMessageBytes];
    };
    std::array<Copy, 64> received {};
    size_t count = 0;
};

struct SinkCase
{
    const char* name;
    std::vector<int> sizes;   // one message of each, in this order
};

void PrintTo (const SinkCase& c, std::ostream* os) { *os << c.name; }

class MidiOutputSinkSends : public ::testing::TestWithParam<SinkCase>
{};

TEST_P (MidiOutputSinkSends, EveryMessageAsItCameWithoutAllocating)
{
    FakeClock clock;
    TimedMidiSender::Options options;
    options.capacity = 64;
    TimedMidiSender sender (clock, options);
    sender.deviceStarting (rate);
    CopyingOutput output;
    KelStandalone::MidiOutputSink sink (output);
    sender.setSink (&sink);

    const auto& sizes = GetParam().sizes;
    juce::MidiBuffer block;
    block.ensureSize (2048);
    std::vector<std::vector<uint8_t>> expected;

    // The first pass warms up; the later ones send new contents in the same lengths.
    for (int pass = 0; pass < 4; ++pass)
    {
        block.clear();
        const auto firstOfPass = expected.size();
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            std::vector<uint8_t> bytes ((size_t) sizes[i]);
            for (size_t k = 0; k < bytes.size(); ++k)
                bytes[k] = (uint8_t) ((pass * 31 + (int) i * 7 + (int) k) & 0x7f);
            // A timing clock, a quarter frame, a note-on, else a SysEx message.
            const uint8_t firstBytes[] = { 0xf8, 0xf1, 0x90 };
            bytes[0] = sizes[i] <= 3 ? firstBytes[sizes[i] - 1] : 0xf0;
            if (sizes[i] > 3)
                bytes.back() = 0xf7;
            block.addEvent (bytes.data(), (int) bytes.size(), (int) i);
            expected.push_back (std::move (bytes));
        }

        long allocs = 0;
        {
            callcounter::CountScope scope;
            sender.pushBlock (block, (int64_t) pass * 256, 256, clock.now);
            clock.now += 100 * ms;
            sender.pump (clock.now);
            allocs = callcounter::allocations;
        }

        ASSERT_EQ (output.count, expected.size());
        if (pass > 0)
        {
            EXPECT_EQ (allocs, 0) << "pass " << pass;
        }

        for (size_t i = firstOfPass; i < expected.size(); ++i)
        {
            const auto& copy = output.received[i];
            EXPECT_EQ (std::vector<uint8_t> (copy.bytes, copy.bytes + copy.size), expected[i]) << "message " << i;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, MidiOutputSinkSends, ::testing::Values (
    SinkCase { "quarterFrames", { 2, 2, 2, 2, 2, 2, 2, 2 } },
    SinkCase { "fullFrames", { 10, 10, 10 } },
    SinkCase { "mixed", { 2, 10, 2, 2, 10 } },
    SinkCase { "everyLength", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 } }),
    testsupport::CaseName());
// clang-format on

// The counter sees what a plain juce::MidiMessage of full-frame length costs, so the
// sink's zero above is not the counter missing allocations.
TEST (MidiOutputSinkCounter, SeesAFullFrameMessageAllocate)
{
    const uint8_t fullFrame[10] = { 0xf0, 0x7f, 0x7f, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xf7 };
    long allocs = 0;
    {
        callcounter::CountScope scope;
        const juce::MidiMessage message (fullFrame, 10);
        allocs = callcounter::allocations;
        EXPECT_EQ (message.getRawDataSize(), 10);
    }
    EXPECT_GE (allocs, 1);
}
#endif

TEST (MtcOutputDelay, IsInputLatencyPlusTwoBlocks)
{
    EXPECT_EQ (KelStandalone::mtcOutputDelaySamples (0, 256), 512);
    EXPECT_EQ (KelStandalone::mtcOutputDelaySamples (96, 1024), 96 + 2048);
    EXPECT_EQ (KelStandalone::mtcOutputDelaySamples (-5, 64), 128);   // a device reporting nonsense
}

//==============================================================================
// The real thread on the real clock: nothing leaves before its due time, order holds,
// and stop returns while a message is still pending far ahead.
struct ThreadSink : TimedMidiSender::Sink
{
    void send (const uint8_t* bytes, int, int64_t dueNs, int64_t) override
    {
        const int64_t now = clockSource.nowNs();
        std::lock_guard<std::mutex> lock (mutex);
        arrivals.push_back ({ bytes[1], now - dueNs });
    }
    TimedMidiSender::SteadyClock clockSource;
    std::mutex mutex;
    std::vector<std::pair<uint8_t, int64_t>> arrivals;
};

TEST (SenderThread, SendsInOrderNoEarlierThanDue)
{
    TimedMidiSender sender;
    ThreadSink sink;
    sender.deviceStarting (rate);
    sender.setSink (&sink);
    sender.start();

    for (int k = 0; k < 20; ++k)
    {
        sender.pushBlock (quarterFrames ({ { 0, (uint8_t) (2 * k) }, { 200, (uint8_t) (2 * k + 1) } }),
                          (int64_t) k * 256, 256, sender.nowNs());
        std::this_thread::sleep_for (std::chrono::microseconds (5333));
    }
    for (int i = 0; i < 200 && sender.counters().sent < 40; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    // One more, far ahead: stop must not wait for it.
    sender.pushBlock (quarterFrames ({ { 0, 0x7f } }), 0, 48000 * 60, sender.nowNs());
    const auto before = std::chrono::steady_clock::now();
    sender.stop();
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::seconds (5));

    std::lock_guard<std::mutex> lock (sink.mutex);
    ASSERT_EQ (sink.arrivals.size(), 40u);
    for (size_t i = 0; i < sink.arrivals.size(); ++i)
    {
        EXPECT_EQ (sink.arrivals[i].first, (uint8_t) i);
        EXPECT_GE (sink.arrivals[i].second, 0) << "sent before its due time";
    }
}
} // namespace

//==============================================================================
// The audio thread pushes while the message thread keeps switching the sink and the
// sender thread sends: no sink hears anything once it has been switched away from,
// each hears its messages in order, and every message pushed is accounted for as
// sent, discarded or refused by a full queue.
namespace
{
struct GuardedSink : TimedMidiSender::Sink
{
    void send (const uint8_t* bytes, int, int64_t, int64_t) override
    {
        if (! active.load())
            afterSwitch.fetch_add (1);
        const int sequence = bytes[1] << 14 | bytes[2] << 7 | bytes[3];
        if (sequence <= last)
            outOfOrder.fetch_add (1);
        last = sequence;
        received.fetch_add (1);
    }
    std::atomic<bool> active { false };
    std::atomic<int> afterSwitch { 0 }, outOfOrder { 0 }, received { 0 };
    int last = -1;   // sender thread only
};
} // namespace

TEST (SenderThread, SwitchingSinksWhileRunningLosesNothingUnaccounted)
{
    TimedMidiSender::Options options;
    options.capacity = 64;
    TimedMidiSender::SteadyClock steady;
    TimedMidiSender sender (steady, options);
    GuardedSink sinks[2];
    sender.deviceStarting (rate);
    sinks[0].active = true;
    sender.setSink (&sinks[0]);
    sender.start();

    std::atomic<bool> stopping { false };
    std::atomic<int64_t> pushed { 0 };
    std::thread audio ([&]
    {
        juce::MidiBuffer block;
        block.ensureSize (1024);
        int sequence = 0;
        for (int64_t start = 0; ! stopping.load(); start += 64)
        {
            block.clear();
            for (int i = 0; i < 4; ++i, ++sequence)
            {
                const uint8_t message[4] = { 0xf0, (uint8_t) (sequence >> 14 & 0x7f), (uint8_t) (sequence >> 7 & 0x7f),
                                             (uint8_t) (sequence & 0x7f) };
                block.addEvent (message, 4, i * 16);
            }
            sender.pushBlock (block, start, 64, sender.nowNs());
            pushed.fetch_add (4);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    for (int i = 1; i <= 60; ++i)
    {
        auto& from = sinks[(i - 1) % 2];
        auto& to = sinks[i % 2];
        to.active = true;
        sender.setSink (&to);
        from.active = false;   // from here on it must hear nothing
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }
    stopping = true;
    audio.join();
    for (int i = 0; i < 400 && sender.pendingCount() > 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    sender.stop();

    const auto c = sender.counters();
    EXPECT_EQ (sinks[0].afterSwitch.load() + sinks[1].afterSwitch.load(), 0);
    EXPECT_EQ (sinks[0].outOfOrder.load() + sinks[1].outOfOrder.load(), 0);
    EXPECT_EQ (c.sent, sinks[0].received.load() + sinks[1].received.load());
    EXPECT_EQ (c.sent + c.discarded + c.queueFull + sender.pendingCount(), pushed.load());
    EXPECT_GT (c.sent, 0);
    EXPECT_GT (c.discarded, 0);
}
