// The network timecode sender on a clock of the test's own, its thread not running:
// packets due where the MIDI sender puts the MIDI Time Code message marking the same
// frame, read back from loopback sockets (Art-Net bytes per target, OSC arguments), a
// refused port counted while the other targets go on, the keep-alive, the state, and
// the audio thread's side allocating and locking nothing.

#include "net_out/NetTimecodeSender.h"

#include "CallCounter.h"
#include "LoopbackUdp.h"
#include "ManualClock.h"

#include <juce_osc/juce_osc.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace
{
using namespace NetTimecode;
using MtcState = PluginProjectAudioProcessor::MtcState;

using loopbackudp::readOscTimecode;
using loopbackudp::Receiver;
using loopbackudp::refusedPort;
using testsupport::ManualClock;

struct RecordingSink : KelStandalone::TimedMidiSender::Sink
{
    void send (const uint8_t*, int, int64_t dueNs, int64_t) override { dues.push_back (dueNs); }
    std::vector<int64_t> dues;
};

constexpr double rate = 48000.0;
constexpr int block = 256;

// 25 fps frames at 1920 samples, each marked where it begins, in blocks whose
// callbacks come a little unevenly; the MIDI sender gets a message at each mark.
struct Drive
{
    explicit Drive (Sender& s) : sender (s)
    {
        sender.setSampleRate (rate);
        midi.deviceStarting (rate);
        midi.setSink (&sink);
    }

    // Runs `blocks` blocks; marks frames from `firstLabel` on.
    void run (int blocks, MtcState state = MtcState::locked, bool marks = true)
    {
        for (int b = 0; b < blocks; ++b, start += block)
        {
            juce::MidiBuffer buffer;
            const int64_t callbackNs = (int64_t) ((double) (start + block) / rate * 1e9) + (b % 3) * 150'000;
            for (; marks && nextMark < start + block; nextMark += 1920, ++label)
            {
                const uint8_t qf[2] = { 0xf1, 0x00 };
                buffer.addEvent (qf, 2, (int) (nextMark - start));
                sender.frameMarked (nextMark, { FrameCount::timecodeOf (label, 25, false), 25, 1.0 });
            }
            sender.blockMarked (start, block, state);
            midi.pushBlock (buffer, start, block, callbackNs);
            sender.blockTimed (start, block, callbackNs);
        }
        if (! marks)
            nextMark = start;
    }

    Sender& sender;
    ManualClock midiClock;
    KelStandalone::TimedMidiSender midi { midiClock, {} };
    RecordingSink sink;
    int64_t start = 0, nextMark = 100;
    int64_t label = 25 * 3600;   // 01:00:00:00
};

// A sender to one Art-Net target on the loopback, on a clock of the test's; the test pumps.
struct OneTarget
{
    OneTarget()
    {
        Settings settings;
        settings.artNetOn = true;
        settings.artNet = { { { 0x7f000001, target.port() }, 0, 0 } };
        EXPECT_EQ (sender.configure (settings), "");
        sender.stop();
    }
    Receiver target;
    ManualClock clock;
    Sender sender { clock, {} };
};

Timecode artNetTime (const std::vector<uint8_t>& p)
{
    return { p[17], p[16], p[15], p[14], p[18] == 2 };
}

//==============================================================================
TEST (NetTimecodeSender, PacketsFallDueWithTheMidiTimeCodeAndReachEveryTarget)
{
    Receiver a, b, osc;
    ManualClock clock;
    Sender sender (clock, {});
    Settings settings;
    settings.artNetOn = true;
    settings.artNet = { { { 0x7f000001, a.port() }, 0, 0 }, { { 0x7f000001, b.port() }, 9, 25 } };
    settings.osc = { { 0x7f000001, osc.port() } };
    ASSERT_EQ (sender.configure (settings), "");
    sender.stop();   // the test pumps

    Drive drive (sender);
    drive.run (200);

    // The MIDI sender's due times on the same block clock, one block later (the JACK
    // MTC port's two periods after the cycle, where the MIDI sender counts one): each
    // mark's packets leave at that very instant, not before it.
    drive.midi.pump (INT64_MAX);
    const int64_t blockNs = (int64_t) std::llround (block * 1e9 / rate);
    for (auto midiDue : drive.sink.dues)
    {
        const auto due = midiDue + blockNs;
        clock.now = due - 100000;   // 0.1 ms before: nothing may leave yet
        const auto next = sender.pump (clock.now);
        EXPECT_NEAR ((double) next, (double) due, 20000.0);   // a block of the fitted period, not the nominal one
        clock.now = next;
        sender.pump (clock.now);
    }
    EXPECT_EQ (sender.counters().frames, (int64_t) drive.sink.dues.size());
    EXPECT_EQ (sender.counters().late, 0);

    const auto first = a.drain(), second = b.drain();
    ASSERT_EQ (first.size(), drive.sink.dues.size());
    ASSERT_EQ (second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        ASSERT_EQ (first[i].size(), 19u);
        EXPECT_EQ (first[i][13], 0);
        EXPECT_EQ (second[i][13], 9);
        EXPECT_EQ (first[i][18], 1);
        const auto label = FrameCount::labelOf (artNetTime (first[i]), 25, false);
        EXPECT_EQ (label, 25 * 3600 + (int64_t) i);
        EXPECT_EQ (FrameCount::labelOf (artNetTime (second[i]), 25, false), label + 25);   // a second on
    }

    // OSC, read by JUCE's own reader.
    const auto oscPackets = osc.drain();
    ASSERT_EQ (oscPackets.size(), first.size());
    const auto message = readOscTimecode (oscPackets[3]);
    EXPECT_EQ (message.address, "/tachyframe/timecode");
    EXPECT_EQ (message.types, ",sffs");
    EXPECT_EQ (message.time, "01:00:00:03");
    EXPECT_FLOAT_EQ (message.rate, 25.0f);
    EXPECT_FLOAT_EQ (message.speed, 1.0f);
    EXPECT_EQ (message.state, "locked");

    for (const auto& t : sender.targetCounters())
    {
        EXPECT_EQ (t.sent, (int64_t) first.size()) << t.name;
        EXPECT_EQ (t.failed, 0) << t.name;
    }
}

// A generated frame's mark is placed where it falls, also before its block (a short
// output latency), down to the cycle's start; a decoded frame's mark goes where its
// MIDI Time Code message went, inside the block.
TEST (NetTimecodeSender, AWrittenFrameLeavesWhereItFallsAMarkedOneWithItsBlock)
{
    OneTarget one;
    auto& sender = one.sender;
    auto& target = one.target;
    Drive drive (sender);
    drive.run (200);
    sender.pump (INT64_MAX / 2);

    const double nsPerSample = 1e9 / rate;
    struct Row
    {
        const char* name;
        bool written;
        int64_t position;   // of the mark in its block
        double expected;    // its packet's due time after the block's first sample, in samples
    };
    const Row rows[] = {
        { "marked in the block", false, 100, 2.0 * block + 100 },
        { "marked before the block", false, -block, 2.0 * block },
        { "written in the block", true, 100, 2.0 * block + 100 },
        { "written a block before", true, -block, 1.0 * block },
        { "written three blocks before", true, -3 * block, 0.0 },
        { "written a block after", true, 300, 2.0 * block + 300 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto tc = FrameCount::timecodeOf (drive.label++, 25, false);
        if (row.written)
            sender.frameWritten (drive.start + row.position, { tc, 25, 1.0 });
        else
            sender.frameMarked (drive.start + row.position, { tc, 25, 1.0 });
        drive.run (1, MtcState::locked, false);
        const auto next = sender.pump (0);   // nothing is due at 0: the mark's due time
        sender.pump (next);
        // The block's start on the sender's fitted clock, from a marked frame at the
        // next block's first sample: two blocks after that block's start.
        sender.frameMarked (drive.start, { tc, 25, 1.0 });
        drive.run (1, MtcState::locked, false);
        const double blockStartNs = (double) sender.pump (0) - 3.0 * block * nsPerSample;
        EXPECT_NEAR ((double) next, blockStartNs + row.expected * nsPerSample, 20000.0);
        sender.pump (INT64_MAX / 2);
        target.drain();
    }
}

TEST (NetTimecodeSender, ARefusedPortIsCountedAndTheOthersGoOn)
{
    Receiver good;
    ManualClock clock;
    Sender sender (clock, {});
    Settings settings;
    settings.artNetOn = true;
    settings.artNet = { { { 0x7f000001, refusedPort() }, 0, 0 }, { { 0x7f000001, good.port() }, 0, 0 } };
    ASSERT_EQ (sender.configure (settings), "");
    sender.stop();

    Drive drive (sender);
    drive.run (100);
    sender.pump (INT64_MAX / 2);

    const auto counters = sender.targetCounters();
    ASSERT_EQ (counters.size(), 2u);
    EXPECT_GT (counters[0].failed, 0);
    EXPECT_EQ (counters[0].lastError, ECONNREFUSED);
    EXPECT_EQ (counters[1].failed, 0);
    EXPECT_EQ ((int64_t) good.drain().size(), sender.counters().frames);
    EXPECT_GT (sender.counters().frames, 10);
}

TEST (NetTimecodeSender, WithoutCodeTheLastTimeOnceASecondOrNothing)
{
    for (const bool keepAlive : { false, true })
    {
        SCOPED_TRACE (keepAlive ? "keep-alive" : "nothing");
        Receiver target, osc;
        ManualClock clock;
        Sender sender (clock, {});
        Settings settings;
        settings.artNetOn = true;
        settings.keepAlive = keepAlive;
        settings.artNet = { { { 0x7f000001, target.port() }, 0, 0 } };
        settings.osc = { { 0x7f000001, osc.port() } };
        sender.configure (settings);
        sender.stop();

        Drive drive (sender);
        drive.run (40);
        drive.run (10, MtcState::noCode, false);   // the code stops
        int64_t t = (int64_t) ((double) drive.start / rate * 1e9) + 20'000'000;
        clock.now = t;
        sender.pump (t);
        const auto during = target.drain();
        ASSERT_FALSE (during.empty());

        // The state change went to OSC with the last time.
        const auto oscPackets = osc.drain();
        ASSERT_FALSE (oscPackets.empty());
        EXPECT_EQ (readOscTimecode (oscPackets.back()).state, "stopped");
        EXPECT_EQ (readOscTimecode (oscPackets.back()).time, readOscTimecode (oscPackets[oscPackets.size() - 2]).time);
        EXPECT_EQ (sender.counters().stateMessages, 1);

        for (int second = 1; second <= 3; ++second)
            sender.pump (t + second * 1'000'000'000LL + 1'000'000);
        const auto after = target.drain();
        EXPECT_EQ (after.size(), keepAlive ? 3u : 0u);
        for (const auto& p : after)
            EXPECT_EQ (artNetTime (p), artNetTime (during.back()));
    }
}

// The observer callbacks run on the audio thread: no allocation, no lock.
TEST (NetTimecodeSender, TheAudioThreadSideAllocatesAndLocksNothing)
{
    OneTarget one;
    auto& sender = one.sender;
    sender.setSampleRate (rate);

    long allocations = -1, locks = -1;
    {
        callcounter::CountScope scope;
        int64_t start = 0, mark = 10, label = 0;
        for (int b = 0; b < 500; ++b, start += block)
        {
            for (; mark < start + block; mark += 1920, ++label)
                sender.frameMarked (mark, { FrameCount::timecodeOf (label, 25, false), 25, 1.0 });
            sender.blockMarked (start, block, b < 400 ? MtcState::locked : MtcState::noCode);
            sender.blockTimed (start, block, start * 20833);
            if (b % 20 == 19)
                sender.pump (INT64_MAX / 2);   // keeps the ring from filling (not audio-thread work)
        }
        allocations = callcounter::allocations;
        locks = callcounter::locks;
    }
    // pump sent Art-Net only (no OSC target): it allocates nothing either.
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_GT (sender.counters().frames, 50);
}
}   // namespace
