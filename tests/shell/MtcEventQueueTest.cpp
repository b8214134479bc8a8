// The JACK MTC port's scheduling, cycle by cycle, without a server: which queued
// message leaves in which cycle, at which offset, late ones at 0, never out of order.

#include "midi_out/MtcEventQueue.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace
{
using KelStandalone::MtcEventQueue;

// Message i is the quarter frame {0xF1, i}, so a written message names its push.
struct Written
{
    // Frames from the start of the cycle, so it stays below the cycle's length.
    uint32_t offset;
    int id;
    bool operator== (const Written& o) const { return offset == o.offset && id == o.id; }
};

// Found by gtest through argument lookup, so a mismatch prints as {100, #1} instead of raw bytes.
std::ostream& operator<< (std::ostream& os, const Written& w) { return os << "{" << w.offset << ", #" << w.id << "}"; }

struct Cycle
{
    // The cycle covers start up to, but not including, start + length, in wrapping 32-bit
    // arithmetic: { 1000, 256 } takes frame 1255 and leaves 1256 for the next one.
    uint32_t start, length;
    std::vector<Written> expected;
    // Counts messages stamped before the cycle's start, not those merely moved to a later offset.
    // With 1100 then 1050 in the cycle at 1000, the second leaves at 100 and late stays 0; with
    // 1300 then 1100 in the cycle at 1256, the second leaves at 44 and counts as late.
    int late;
};

struct Case
{
    const char* name;
    std::vector<uint32_t> frames;   // push order
    std::vector<Cycle> cycles;
};

// Runs one cycle and returns what was written in the order the queue handed it over. The queue's
// own counts go out through report, so the caller can check them against the messages.
std::vector<Written> take (MtcEventQueue& q, const Cycle& c, MtcEventQueue::CycleReport& report)
{
    std::vector<Written> out;
    report = q.takeDue (c.start, c.length, [&] (uint32_t offset, const uint8_t* data, int size)
    {
        EXPECT_EQ (size, 2);
        EXPECT_EQ (data[0], 0xF1);
        out.push_back ({ offset, data[1] });
        // Accepts every message, so nothing is refused in the schedule cases.
        return true;
    });
    return out;
}

void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

class MtcSchedule : public ::testing::TestWithParam<Case> {};

TEST_P (MtcSchedule, MessagesLeaveInTheirCycleAtTheirOffset)
{
    const auto& c = GetParam();
    // More room than any case pushes, so a drop here can't come from a full queue.
    MtcEventQueue q (64);
    for (size_t i = 0; i < c.frames.size(); ++i)
    {
        const uint8_t msg[] = { 0xF1, (uint8_t) i };
        ASSERT_TRUE (q.push (c.frames[i], msg, 2));
    }

    int totalLate = 0;
    for (size_t k = 0; k < c.cycles.size(); ++k)
    {
        MtcEventQueue::CycleReport report;
        EXPECT_EQ (take (q, c.cycles[k], report), c.cycles[k].expected) << "cycle " << k;
        EXPECT_EQ (report.late, c.cycles[k].late) << "cycle " << k;
        EXPECT_EQ (report.written, (int) c.cycles[k].expected.size());
        totalLate += report.late;
    }
    // The queue's running total must agree with the sum of the per-cycle reports.
    EXPECT_EQ (q.lateEvents(), (uint64_t) totalLate);
    EXPECT_EQ (q.droppedEvents(), 0u);
}

// 256 frames before the 32-bit clock wraps, so a 256-frame cycle starting here ends exactly at 0.
// nearWrap + 260 becomes frame 4 and is due at offset 4 of the cycle that starts at 0.
constexpr uint32_t nearWrap = 0xFFFFFF00u;

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, MtcSchedule, ::testing::Values (
    Case { "offsetsInsideTheCycle", { 1000, 1100, 1255 },
           { { 1000, 256, { { 0, 0 }, { 100, 1 }, { 255, 2 } }, 0 } } },
    Case { "lastFrameAndFirstFrameOfTheNextCycle", { 1255, 1256 },
           { { 1000, 256, { { 255, 0 } }, 0 }, { 1256, 256, { { 0, 1 } }, 0 } } },
    Case { "waitsForItsCycle", { 2000 },
           { { 1000, 256, {}, 0 }, { 1256, 256, {}, 0 }, { 1512, 256, {}, 0 }, { 1768, 256, { { 232, 0 } }, 0 } } },
    Case { "lateOnesAtZeroThenTheRest", { 900, 999, 1000, 1010 },
           { { 1000, 256, { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 10, 3 } }, 2 } } },
    Case { "anEarlierStampNeverOvertakes", { 1100, 1050, 1200 },
           { { 1000, 256, { { 100, 0 }, { 100, 1 }, { 200, 2 } }, 0 } } },
    Case { "aMessageNotYetDueHoldsBackTheOnesBehindIt", { 1300, 1100 },
           { { 1000, 256, {}, 0 }, { 1256, 256, { { 44, 0 }, { 44, 1 } }, 1 } } },
    Case { "longPeriod", { 5000 + 1023, 5000 + 1024, 5000 + 2047 },
           { { 5000, 1024, { { 1023, 0 } }, 0 }, { 6024, 1024, { { 0, 1 }, { 1023, 2 } }, 0 } } },
    Case { "frameClockWraps", { nearWrap + 250, nearWrap + 260, 300 },
           { { nearWrap, 256, { { 250, 0 } }, 0 }, { 0, 256, { { 4, 1 } }, 0 }, { 256, 256, { { 44, 2 } }, 0 } } },
    Case { "lateAcrossTheWrap", { 0xFFFFFFF0u, 0x20 },
           { { 0x10, 256, { { 0, 0 }, { 16, 1 } }, 1 } } },
    Case { "cycleAfterAGapInTheClock", { 1100, 1300 },
           { { 2000, 256, { { 0, 0 }, { 0, 1 } }, 2 } } }),
    testsupport::CaseName());
// clang-format on

TEST (MtcEventQueue, FullQueueRefusesAndCounts)
{
    MtcEventQueue q (4);
    const uint8_t msg[] = { 0xF1, 0x00 };
    int accepted = 0;
    for (int i = 0; i < 10; ++i)
        accepted += q.push (100 + (uint32_t) i, msg, 2) ? 1 : 0;

    // Compared with capacity() rather than the 4 asked for, so the test doesn't depend on how the
    // queue sizes its ring.
    EXPECT_EQ (accepted, (int) q.capacity());
    EXPECT_EQ (q.droppedEvents(), (uint64_t) (10 - accepted));

    // Taking frees the room again.
    const auto report = q.takeDue (100, 256, [] (uint32_t, const uint8_t*, int) { return true; });
    EXPECT_EQ (report.written, accepted);
    EXPECT_TRUE (q.push (300, msg, 2));
}

TEST (MtcEventQueue, RefusesMessagesThatDoNotFitASlot)
{
    MtcEventQueue q (8);
    // One byte over the limit, so the oversized push below still points at memory that exists.
    uint8_t sysex[MtcEventQueue::maxMessageBytes + 1] = { 0xF0 };
    EXPECT_TRUE (q.push (0, sysex, 10));   // a full-frame message fits
    EXPECT_FALSE (q.push (0, sysex, MtcEventQueue::maxMessageBytes + 1));
    EXPECT_FALSE (q.push (0, sysex, 0));
    // The oversized and the empty message both count as drops.
    EXPECT_EQ (q.droppedEvents(), 2u);

    std::vector<int> sizes;
    q.takeDue (0, 64, [&] (uint32_t, const uint8_t*, int size) { sizes.push_back (size); return true; });
    EXPECT_EQ (sizes, std::vector<int> { 10 });
}

TEST (MtcEventQueue, MessageThePortCannotTakeIsDroppedNotRetried)
{
    MtcEventQueue q (8);
    const uint8_t msg[] = { 0xF1, 0x00 };
    q.push (10, msg, 2);
    q.push (20, msg, 2);
    q.push (30, msg, 2);

    int calls = 0;
    std::vector<uint32_t> offsets;
    const auto report = q.takeDue (0, 64, [&] (uint32_t offset, const uint8_t*, int)
    {
        // Refuses only the second message, the one at frame 20.
        if (++calls == 2)
            return false;
        offsets.push_back (offset);
        return true;
    });

    EXPECT_EQ (report.written, 2);
    EXPECT_EQ (report.refused, 1);
    EXPECT_EQ (offsets, (std::vector<uint32_t> { 10, 30 }));
    EXPECT_EQ (q.droppedEvents(), 1u);
    // A message kept for a retry would turn up here as a late one and make written 1.
    EXPECT_EQ (q.takeDue (64, 64, [] (uint32_t, const uint8_t*, int) { return true; }).written, 0);
}

// A producer and a consumer thread, as the two JACK clients run them: every message
// arrives once, in order, in the cycle its frame falls in, across many turns of the ring.
TEST (MtcEventQueue, TwoThreadsLoseAndReorderNothing)
{
    MtcEventQueue q (32);
    constexpr uint32_t period = 64;
    constexpr uint32_t total = 200000;

    // A plain integer is enough: only the producer writes it, and it is read after the join.
    uint64_t refusedWhileFull = 0;   // the producer tries again: a full queue only delays it
    std::thread producer ([&]
    {
        // No increment here: i moves on only after a successful push, so a refused message is
        // offered again.
        for (uint32_t i = 0; i < total;)
        {
            const uint8_t msg[] = { 0xF1, (uint8_t) (i & 0x7F) };
            // A message every 3 frames, so cycle 0 gets messages 0 to 21 (frames 0 to 63) and
            // message 22, at frame 66, belongs to the next cycle at offset 2.
            if (q.push (i * 3, msg, 2))
            {
                ++i;
            }
            else
            {
                ++refusedWhileFull;
                std::this_thread::yield();
            }
        }
    });

    uint32_t next = 0;
    bool inOrder = true;
    // The same cycle is taken repeatedly until all its messages have come through. Moving on
    // sooner would make messages the producer hasn't pushed yet late, and the exact frame check
    // would fail.
    for (uint32_t cycle = 0; next < total; cycle += period)
        while (next < total && next * 3 < cycle + period)
        {
            const auto report = q.takeDue (cycle, period, [&] (uint32_t offset, const uint8_t* data, int)
            {
                // Cycle start plus offset gives back the pushed frame, so a lost, repeated,
                // swapped or shifted message clears the flag, which then stays false.
                inOrder = inOrder && data[1] == (next & 0x7F) && cycle + offset == next * 3;
                ++next;
                return true;
            });
            if (report.written == 0)
                std::this_thread::yield();
        }
    producer.join();

    EXPECT_TRUE (inOrder);
    EXPECT_EQ (next, total);
    EXPECT_EQ (q.lateEvents(), 0u);
    // Each refused attempt counts as one drop, even though the message gets in on a later try.
    EXPECT_EQ (q.droppedEvents(), refusedWhileFull);
}
} // namespace
