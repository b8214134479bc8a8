// The JACK MTC port on a private dummy server: its name and kind, the exact frame
// every message leaves at (the frame it was pushed in + its position + two periods),
// no allocation or lock in either real-time path, a server that goes away, and no
// server at all; and who ends its client when the server and the owner race.
//
// This binary counts heap allocations and mutex locks made by the calling thread
// (tests/support/CallCounter.h), under AddressSanitizer too.

#include "CallCounter.h"
#include "ShellTestSupport.h"
#include "midi_out/JackMtcPort.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using KelStandalone::JackMtcPort;
using KelStandalone::MtcEventQueue;
using callcounter::allocations;
using callcounter::CountScope;
using callcounter::locks;

bool waitUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    for (int waited = 0; ! done(); waited += 5)
    {
        if (waited > timeoutMs)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

// A second client standing in for the app's audio client and a MIDI receiver at once:
// in its process callback it pushes a prepared block into the port on chosen cycles
// (as the app's audio callback does) and records every message arriving on its MIDI
// input with its frame time.
class Probe
{
public:
    struct Arrival
    {
        uint32_t frame;
        uint8_t id;
    };

    struct Pushed
    {
        uint32_t cycleStart;
        int offsetInCycle;
    };

    explicit Probe (JackMtcPort& portToFeed) : mtc (portToFeed)
    {
        arrivals.resize (4096);
        pushes.resize (256);
        cycleStarts.resize (8192);
        client = jack_client_open ("mtc-probe", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        input = jack_port_register (client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, process, this);
        jack_activate (client);
    }

    ~Probe()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    bool isOpen() const { return client != nullptr && input != nullptr; }
    jack_client_t* handle() const { return client; }
    std::string inputName() const { return jack_port_name (input); }

    // Pushes `block` on the next `times` cycles, starting at offsetInCycle.
    void pushOnNextCycles (const juce::MidiBuffer& blockToPush, int times, int offsetInCycle)
    {
        block = &blockToPush;
        pushOffset = offsetInCycle;
        cyclesToPush.store (times);
    }

    int numPushes() const { return pushCount.load(); }
    // Whether this client ran the cycle that begins at `frame` (its cycles so far).
    bool ranCycleAt (uint32_t frame) const
    {
        const int n = std::min (cycleCount.load(), (int) cycleStarts.size());
        return std::find (cycleStarts.begin(), cycleStarts.begin() + n, frame) != cycleStarts.begin() + n;
    }
    int numArrivals() const { return arrivalCount.load(); }
    int cyclesWithAnotherFrameTime() const { return frameMismatches.load(); }
    long allocationsWhilePushing() const { return pushAllocations.load(); }
    long locksWhilePushing() const { return pushLocks.load(); }

    std::vector<Arrival> arrivals;
    std::vector<Pushed> pushes;

private:
    static int process (jack_nframes_t n, void* arg)
    {
        auto& self = *static_cast<Probe*> (arg);
        const uint32_t start = jack_last_frame_time (self.client);
        if (const int c = self.cycleCount.load (std::memory_order_relaxed); c < (int) self.cycleStarts.size())
        {
            self.cycleStarts[(size_t) c] = start;
            self.cycleCount.store (c + 1, std::memory_order_release);
        }

        // The port's client shares this client's frame clock.
        if (self.mtc.cycleFrameTime() != std::optional<uint32_t> (start))
            self.frameMismatches.fetch_add (1);

        void* in = jack_port_get_buffer (self.input, n);
        const auto count = jack_midi_get_event_count (in);
        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t e;
            const int k = self.arrivalCount.load (std::memory_order_relaxed);
            if (jack_midi_event_get (&e, in, i) == 0 && e.size == 2 && k < (int) self.arrivals.size())
            {
                self.arrivals[(size_t) k] = { start + e.time, e.buffer[1] };
                self.arrivalCount.store (k + 1, std::memory_order_release);
            }
        }

        if (self.cyclesToPush.load() > 0)
        {
            const int k = self.pushCount.load (std::memory_order_relaxed);
            {
                CountScope scope;
                self.mtc.pushBlock (*self.block, self.pushOffset, start);   // as the app does, with the cycle's start
                self.pushAllocations += allocations;
                self.pushLocks += locks;
            }
            if (k < (int) self.pushes.size())
                self.pushes[(size_t) k] = { start, self.pushOffset };
            self.pushCount.store (k + 1, std::memory_order_release);
            self.cyclesToPush.fetch_sub (1);
        }
        return 0;
    }

    JackMtcPort& mtc;
    jack_client_t* client = nullptr;
    jack_port_t* input = nullptr;
    const juce::MidiBuffer* block = nullptr;
    int pushOffset = 0;
    std::atomic<int> cyclesToPush { 0 };
    std::atomic<int> pushCount { 0 };
    std::atomic<int> arrivalCount { 0 };
    std::vector<uint32_t> cycleStarts;
    std::atomic<int> cycleCount { 0 };
    std::atomic<int> frameMismatches { 0 };
    std::atomic<long> pushAllocations { 0 };
    std::atomic<long> pushLocks { 0 };
};

juce::MidiBuffer quarterFrames (const std::vector<int>& positions)
{
    juce::MidiBuffer b;
    for (size_t i = 0; i < positions.size(); ++i)
        b.addEvent (juce::MidiMessage::quarterFrame (0, (int) i), positions[i]);
    return b;
}

struct Timing
{
    const char* name;
    int period;
    int offsetInCycle;
    std::vector<int> positions;
};

void PrintTo (const Timing& t, std::ostream* os) { *os << t.name; }

class JackMtcPortTiming : public ::testing::TestWithParam<Timing> {};

TEST_P (JackMtcPortTiming, EveryMessageLeavesTwoPeriodsAfterItsSample)
{
    const auto& t = GetParam();
    constexpr int cycles = 20;

    shelltest::JackDummyServer server;
    ASSERT_TRUE (server.start (48000, t.period));

    auto mtc = JackMtcPort::open();
    ASSERT_NE (mtc, nullptr);
    EXPECT_EQ (mtc->getPeriod(), (uint32_t) t.period);

    Probe probe (*mtc);
    ASSERT_TRUE (probe.isOpen());
    ASSERT_EQ (jack_connect (probe.handle(), mtc->getFullPortName().toRawUTF8(), probe.inputName().c_str()), 0);

    const auto block = quarterFrames (t.positions);
    probe.pushOnNextCycles (block, cycles, t.offsetInCycle);
    const int expected = cycles * (int) t.positions.size();
    ASSERT_TRUE (waitUntil ([&] { return probe.numPushes() >= cycles; })) << probe.numPushes() << " of " << cycles << " pushes";
    waitUntil ([&] { return probe.numArrivals() >= expected; });
    std::this_thread::sleep_for (std::chrono::milliseconds (50));   // anything still on its way

    // Every message leaves two periods after its sample. On a loaded machine the dummy
    // server may skip a cycle of the port's client: the messages due in it then leave
    // at the start of the next cycle the port runs, counted late; or a cycle of the
    // probe: what arrived in it was never seen, and only that is not judged.
    const int n = std::min (probe.numArrivals(), (int) probe.arrivals.size());
    int next = 0, onTime = 0, late = 0, unseen = 0;
    for (int c = 0; c < cycles; ++c)
        for (size_t i = 0; i < t.positions.size(); ++i)
        {
            const auto& p = probe.pushes[(size_t) c];
            const uint32_t due = p.cycleStart + (uint32_t) (p.offsetInCycle + t.positions[i] + 2 * t.period);
            const uint32_t dueCycle = due - (uint32_t) ((due - p.cycleStart) % (uint32_t) t.period);
            if (next < n && probe.arrivals[(size_t) next].id == (uint8_t) i && (int32_t) (probe.arrivals[(size_t) next].frame - due) >= 0)
            {
                const auto& a = probe.arrivals[(size_t) next++];
                if (a.frame == due)
                {
                    ++onTime;
                    continue;
                }
                ++late;
                EXPECT_TRUE (probe.ranCycleAt (a.frame)) << "cycle " << c << " message " << i << " left late inside a cycle, at "
                                                         << (a.frame - due) << " frames after its due frame";
                continue;
            }
            ++unseen;
            EXPECT_FALSE (probe.ranCycleAt (dueCycle)) << "cycle " << c << " message " << i << " never arrived";
        }

    EXPECT_EQ (next, n) << "messages that were never sent arrived";
    EXPECT_EQ (mtc->lateEvents(), (uint64_t) late);
    EXPECT_GE (onTime, expected / 2) << late << " late, " << unseen << " unseen";
    if (late + unseen > 0)
        std::cerr << "the server skipped cycles: " << late << " messages left late, " << unseen << " unseen, " << onTime << " on time\n";
    EXPECT_EQ (probe.cyclesWithAnotherFrameTime(), 0);
    EXPECT_EQ (mtc->droppedEvents(), 0u);
    EXPECT_EQ (probe.allocationsWhilePushing(), 0);
    EXPECT_EQ (probe.locksWhilePushing(), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Periods, JackMtcPortTiming, ::testing::Values (
    Timing { "period256", 256, 0, { 0, 100, 255 } },
    Timing { "period1024", 1024, 0, { 0, 480, 960, 1023 } },
    Timing { "secondHalfOfASplitCycle", 256, 128, { 0, 127 } }),
    testsupport::CaseName());
// clang-format on

TEST (JackMtcPort, NamedForPatchbaysAndNotConnected)
{
    shelltest::JackDummyServer server;
    ASSERT_TRUE (server.start());
    auto mtc = JackMtcPort::open();
    ASSERT_NE (mtc, nullptr);
    EXPECT_EQ (mtc->getFullPortName(), "Tachyframe MTC:mtc_out");

    jack_client_t* observer = jack_client_open ("observer", JackNoStartServer, nullptr);
    ASSERT_NE (observer, nullptr);
    jack_port_t* port = jack_port_by_name (observer, "Tachyframe MTC:mtc_out");
    ASSERT_NE (port, nullptr);
    EXPECT_STREQ (jack_port_type (port), JACK_DEFAULT_MIDI_TYPE);
    EXPECT_TRUE ((jack_port_flags (port) & JackPortIsOutput) != 0);
    EXPECT_EQ (jack_port_connected (port), 0);
    jack_client_close (observer);
}

TEST (JackMtcPort, NoServerMeansNoPort)
{
    shelltest::useNoJackServer();
    EXPECT_EQ (JackMtcPort::open(), nullptr);
}

TEST (JackMtcPort, ServerGoingAwayLeavesADeadPortThatClosesCleanly)
{
    auto server = std::make_unique<shelltest::JackDummyServer>();
    ASSERT_TRUE (server->start());
    auto mtc = JackMtcPort::open();
    ASSERT_NE (mtc, nullptr);
    ASSERT_TRUE (mtc->isAlive());

    server.reset();
    ASSERT_TRUE (waitUntil ([&] { return ! mtc->isAlive(); }));

    mtc->pushBlock (quarterFrames ({ 0, 10 }), 0);   // ignored, no crash
    EXPECT_FALSE (mtc->cycleFrameTime().has_value());
    mtc.reset();
}

//==============================================================================
// Who ends the client: the owner closing it or the server shutting it down, never both.
using KelStandalone::JackClientLife;
using LifeState = JackClientLife::State;

enum class LifeStep
{
    activate,
    close,
    shutdown
};

struct LifeCase
{
    const char* name;
    std::vector<std::pair<LifeStep, bool>> steps;   // each step and what it returns
    LifeState end;
};

void PrintTo (const LifeCase& c, std::ostream* os) { *os << c.name; }

class JackClientLifeSteps : public ::testing::TestWithParam<LifeCase>
{};

TEST_P (JackClientLifeSteps, OneSideEndsTheClient)
{
    JackClientLife life;
    EXPECT_EQ (life.state(), LifeState::opening);

    for (const auto& [step, returns] : GetParam().steps)
    {
        switch (step)
        {
            case LifeStep::activate: EXPECT_EQ (life.activated(), returns) << "activate"; break;
            case LifeStep::close: EXPECT_EQ (life.beginClosing(), returns) << "close"; break;
            case LifeStep::shutdown: EXPECT_EQ (life.shutDownByServer(), returns) << "shutdown"; break;
        }
    }

    EXPECT_EQ (life.state(), GetParam().end);
    EXPECT_EQ (life.isAlive(), GetParam().end == LifeState::alive);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Sequences, JackClientLifeSteps, ::testing::Values (
    LifeCase { "activated", { { LifeStep::activate, true } }, LifeState::alive },
    LifeCase { "closedByItsOwner", { { LifeStep::activate, true }, { LifeStep::close, true } }, LifeState::closing },
    LifeCase { "shutDownThenDestroyed", { { LifeStep::activate, true }, { LifeStep::shutdown, true }, { LifeStep::close, false } }, LifeState::dead },
    LifeCase { "shutdownDuringClose", { { LifeStep::activate, true }, { LifeStep::close, true }, { LifeStep::shutdown, false } }, LifeState::closing },
    LifeCase { "failedOpenIsClosed", { { LifeStep::close, true } }, LifeState::closing },
    LifeCase { "shutDownWhileActivating", { { LifeStep::shutdown, true }, { LifeStep::activate, false }, { LifeStep::close, false } }, LifeState::dead },
    LifeCase { "secondShutdown", { { LifeStep::activate, true }, { LifeStep::shutdown, true }, { LifeStep::shutdown, false } }, LifeState::dead }),
    testsupport::CaseName());
// clang-format on

// The owner and the server's thread race for a live client many times over: each time
// exactly one of them wins.
TEST (JackClientLifeRace, ExactlyOneSideWins)
{
    constexpr int rounds = 20000;
    std::vector<JackClientLife> lives (rounds);
    for (auto& life : lives)
        life.activated();

    // Both sides start each round together, released by the second one to arrive.
    std::atomic<int> arrived { 0 };
    std::vector<char> closed (rounds), shutDown (rounds);
    auto race = [&] (std::vector<char>& won, bool closing) {
        for (int i = 0; i < rounds; ++i)
        {
            arrived.fetch_add (1);
            while (arrived.load() < 2 * (i + 1))
            {
            }
            won[(size_t) i] = closing ? lives[(size_t) i].beginClosing() : lives[(size_t) i].shutDownByServer();
        }
    };

    std::thread server ([&] { race (shutDown, false); });
    race (closed, true);
    server.join();

    int both = 0, neither = 0, ownerWins = 0;
    for (int i = 0; i < rounds; ++i)
    {
        both += closed[(size_t) i] && shutDown[(size_t) i];
        neither += ! closed[(size_t) i] && ! shutDown[(size_t) i];
        ownerWins += closed[(size_t) i];
    }
    EXPECT_EQ (both, 0);
    EXPECT_EQ (neither, 0);
    std::cout << "owner won " << ownerWins << " of " << rounds << " races\n";
}

// The port's own process side: taking a cycle's messages allocates and locks nothing.
TEST (JackMtcPort, QueueNeitherAllocatesNorLocks)
{
    MtcEventQueue q (64);
    const uint8_t msg[] = { 0xF1, 0x20 };
    long pushAllocs = 0, pushLocks = 0, takeAllocs = 0, takeLocks = 0;
    int written = 0;

    for (uint32_t cycle = 0; cycle < 100 * 256; cycle += 256)
    {
        {
            CountScope scope;
            for (uint32_t pos = 0; pos < 256; pos += 64)
                q.push (cycle + 512 + pos, msg, 2);
            pushAllocs += allocations;
            pushLocks += locks;
        }
        {
            CountScope scope;
            written += q.takeDue (cycle, 256, [] (uint32_t, const uint8_t*, int) { return true; }).written;
            takeAllocs += allocations;
            takeLocks += locks;
        }
    }

    EXPECT_GT (written, 300);
    EXPECT_EQ (pushAllocs, 0);
    EXPECT_EQ (takeAllocs, 0);
    EXPECT_EQ (pushLocks, 0);
    EXPECT_EQ (takeLocks, 0);
}

// The counters themselves work: an allocation and a lock on this thread are seen.
TEST (JackMtcPortCounters, SeeAllocationsAndLocks)
{
    std::mutex m;
    long seenAllocs = 0, seenLocks = 0;
    {
        CountScope scope;
        auto* p = new std::vector<int> (100);
        m.lock();
        seenAllocs = allocations;
        seenLocks = locks;
        m.unlock();
        delete p;
    }
    EXPECT_GE (seenAllocs, 2);
    EXPECT_EQ (seenLocks, 1);
}
} // namespace
