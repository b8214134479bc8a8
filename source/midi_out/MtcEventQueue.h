#pragma once

// The scheduling half of the JACK MIDI Time Code port, kept apart from libjack so
// it can be driven cycle by cycle in tests.
//
// One producer (the audio callback, inside the JACK cycle of the app's audio client)
// pushes short MIDI messages stamped with the JACK frame time at which they must
// leave; one consumer (the MIDI port's own process callback) takes, once per cycle,
// every message due before the cycle ends and hands it on with its offset inside the
// cycle. The queue is a fixed ring of slots allocated once; neither side allocates,
// locks or waits.
//
// Frame times are JACK's 32-bit frame counter, which wraps after about a day at
// 48 kHz: they are compared by their signed difference, so a queue that crosses the
// wrap behaves as any other.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace KelStandalone
{
class MtcEventQueue
{
public:
    // Quarter frames are 2 bytes and full-frame messages 10; longer messages are refused.
    static constexpr int maxMessageBytes = 16;

    struct Event
    {
        uint32_t frame = 0;
        uint8_t size = 0;
        uint8_t bytes[maxMessageBytes] {};
    };

    // What one cycle's take did.
    struct CycleReport
    {
        int written = 0;   // messages handed to the writer without complaint
        int late = 0;      // of those, messages whose time had passed (written at offset 0)
        int refused = 0;   // messages the writer could not take (the port buffer was full)
    };

    // capacity is rounded up to a power of two; one slot stays free.
    explicit MtcEventQueue (size_t capacity)
    {
        size_t n = 2;
        while (n < capacity + 1)
            n <<= 1;
        slots.reset (new Event[n]);
        mask = n - 1;
    }

    // Producer side. False (and nothing queued) when the queue is full or the message
    // is empty or too long; the count of such messages is kept.
    bool push (uint32_t frame, const uint8_t* data, int size) noexcept
    {
        const size_t tail = writeIndex.load (std::memory_order_relaxed);
        const size_t next = (tail + 1) & mask;

        if (size <= 0 || size > maxMessageBytes || next == readIndex.load (std::memory_order_acquire))
        {
            droppedCount.fetch_add (1, std::memory_order_relaxed);
            return false;
        }

        Event& e = slots[tail];
        e.frame = frame;
        e.size = (uint8_t) size;
        std::memcpy (e.bytes, data, (size_t) size);
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    // Consumer side, once per cycle starting at frame cycleStart and numFrames long.
    // Calls write (offset, bytes, size) -> bool for every queued message due before the
    // cycle ends, in queue order, and removes it. A message whose time has passed goes
    // out at offset 0 and counts as late. Offsets never decrease within a cycle: a
    // message stamped earlier than the one before it leaves right after that one, not
    // before it. The first message not yet due, and everything behind it, stays.
    template <typename Writer>
    CycleReport takeDue (uint32_t cycleStart, uint32_t numFrames, Writer&& write) noexcept
    {
        CycleReport report;
        size_t head = readIndex.load (std::memory_order_relaxed);
        const size_t tail = writeIndex.load (std::memory_order_acquire);
        uint32_t lastOffset = 0;

        while (head != tail)
        {
            const Event& e = slots[head];
            const int64_t due = (int32_t) (e.frame - cycleStart);

            if (due >= (int64_t) numFrames)
                break;

            uint32_t offset = 0;
            if (due < 0)
                ++report.late;
            else
                offset = (uint32_t) due;

            offset = std::max (offset, lastOffset);

            if (write (offset, e.bytes, (int) e.size))
            {
                ++report.written;
                lastOffset = offset;
            }
            else
            {
                ++report.refused;
            }

            head = (head + 1) & mask;
        }

        readIndex.store (head, std::memory_order_release);

        if (report.late > 0)
            lateCount.fetch_add ((uint64_t) report.late, std::memory_order_relaxed);
        if (report.refused > 0)
            droppedCount.fetch_add ((uint64_t) report.refused, std::memory_order_relaxed);
        return report;
    }

    // Consumer side: forgets everything queued (a restart of the stream).
    void clear() noexcept { readIndex.store (writeIndex.load (std::memory_order_acquire), std::memory_order_release); }

    // Running totals, readable from any thread.
    uint64_t lateEvents() const noexcept { return lateCount.load (std::memory_order_relaxed); }
    uint64_t droppedEvents() const noexcept { return droppedCount.load (std::memory_order_relaxed); }

    size_t capacity() const noexcept { return mask; }

private:
    std::unique_ptr<Event[]> slots;
    size_t mask = 0;
    alignas (64) std::atomic<size_t> writeIndex { 0 };
    alignas (64) std::atomic<size_t> readIndex { 0 };
    std::atomic<uint64_t> lateCount { 0 };
    std::atomic<uint64_t> droppedCount { 0 };
};

} // namespace KelStandalone
