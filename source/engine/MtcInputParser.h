#pragma once

// Reads incoming MIDI Time Code: quarter frames in either direction, full messages and
// the rate code, into a queue of events that keep each message's arrival time exactly
// as the caller gave it (no smoothing: MtcFollower does that).
//
// Quarter frames: piece n follows piece n - 1 going forwards (0 to 7) and piece n + 1
// going backwards (7 to 0). Eight pieces in order, begun with piece 0 forwards or
// piece 7 backwards, make a sequence; its last piece carries the sequence's time (the
// time of the frame at which its piece 0 was sent) and rate code. A piece out of order
// (a lost message, a locate, a change of direction) ends the sequence it was in; the
// pieces after it count towards the next one.
//
// Full message: F0 7F <device> 01 01 hh mm ss ff F7, for any device ID.
//
// Threads: push() on one thread (the MIDI input's), pop() on another (the audio
// thread); the queue between them is a fixed ring, and neither side allocates, locks
// or waits. A full queue drops the newest event and counts it.

#include "Timecode.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

class MtcInputParser
{
public:
    struct Event
    {
        enum class Kind
        {
            quarterFrame,
            fullMessage
        };

        Kind kind = Kind::quarterFrame;
        double time = 0.0;   // the arrival time given to push()
        int piece = 0;       // quarter frame: 0..7
        // Quarter frame: +1 when it followed the piece before it going forwards, -1
        // going backwards, 0 when it followed nothing (the first, or out of order).
        int direction = 0;
        // Quarter frame: it completed a sequence, and timecode and rateCode hold the
        // sequence's time. Always true for a full message.
        bool complete = false;
        Timecode timecode;   // as sent, not range-checked; no drop-frame flag
        int rateCode = 0;    // 0 = 24, 1 = 25, 2 = 30 drop frame, 3 = 30
    };

    static constexpr int capacity = 512;

    // Producer side: one whole MIDI message of `size` bytes that arrived at `time`.
    // True when it was MIDI Time Code (an event is queued); anything else is ignored.
    bool push (const uint8_t* data, int size, double time) noexcept;

    // Consumer side: the oldest event, false when there is none.
    bool pop (Event& out) noexcept;

    // Producer side: forgets any sequence begun (the queue is left alone).
    void resetSequence() noexcept;

    uint64_t droppedEvents() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    bool quarterFrame (uint8_t data, double time, Event& out) noexcept;
    bool fullMessage (const uint8_t* data, int size, double time, Event& out) noexcept;
    void enqueue (const Event&) noexcept;

    // Sequence assembly (producer side).
    std::array<uint8_t, 8> nibbles {};
    int lastPiece = -1;
    int runLength = 0;      // pieces in order in the sequence being assembled
    int runDirection = 0;   // +1 begun with piece 0, -1 begun with piece 7

    juce::AbstractFifo fifo { capacity };
    std::array<Event, capacity> ring {};
    std::atomic<uint64_t> dropped { 0 };
};
