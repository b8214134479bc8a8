/*
 * Turns raw MIDI bytes into timecode events and hands them to another thread. push() picks a
 * decoder by the first byte; the decoder fills a local event, which enqueue() copies into the ring
 * for pop(). Quarter frames share the state of the sequence being assembled, so they must come in
 * the order received, while a full message clears that state. A quarter frame with a valid data
 * byte yields an event even when it completes nothing.
 */
#include "MtcInputParser.h"

#include "MtcMessages.h"

bool MtcInputParser::push (const uint8_t* data, int size, double time) noexcept
{
    if (data == nullptr || size < 1)
        return false;

    Event event;
    bool made = false;
    if (data[0] == Mtc::quarterFrameStatus && size >= 2)
        made = quarterFrame (data[1], time, event);
    else if (data[0] == Mtc::sysExStart)
        made = fullMessage (data, size, time, event);

    if (made)
        enqueue (event);
    return made;
}

bool MtcInputParser::quarterFrame (uint8_t data, double time, Event& out) noexcept
{
    if ((data & 0x80) != 0)
        return false;   // not a data byte: a broken message

    const int piece = (data >> 4) & 0x07;
    const uint8_t value = data & 0x0F;

    int direction = 0;
    // Neighbours wrap modulo 8: after piece 7, piece 0 gives +1 since (7 + 1) & 7 is 0, and after
    // piece 0, piece 7 gives -1.
    if (lastPiece >= 0)
        direction = piece == ((lastPiece + 1) & 7) ? 1 : piece == ((lastPiece + 7) & 7) ? -1
                                                                                        : 0;
    lastPiece = piece;

    out = {};
    out.kind = Event::Kind::quarterFrame;
    out.time = time;
    out.piece = piece;
    out.direction = direction;

    const bool continues = runLength > 0 && direction != 0 && direction == runDirection;
    if (continues)
    {
        nibbles[(size_t) piece] = value;
        ++runLength;
        const bool last = runDirection > 0 ? piece == 7 : piece == 0;
        if (last && runLength == 8)
        {
            out.complete = true;
            out.timecode.frames = nibbles[0] | ((nibbles[1] & 0x01) << 4);
            out.timecode.seconds = nibbles[2] | ((nibbles[3] & 0x03) << 4);
            out.timecode.minutes = nibbles[4] | ((nibbles[5] & 0x03) << 4);
            // Nibble 7 holds two fields: with nibbles 6 and 7 both 7, hours are 7 | 16 = 23 and
            // the rate code is 3.
            out.timecode.hours = nibbles[6] | ((nibbles[7] & 0x01) << 4);
            out.rateCode = (nibbles[7] >> 1) & 0x03;
        }
        if (last)
            runLength = 0;
        return true;
    }

    // Not a continuation: a new sequence begins with piece 0 going forwards or piece 7
    // going backwards (or either, when the direction is not known yet).
    runLength = 0;
    // Piece 0 reached going backwards is the end of a sequence joined midway, so it begins none;
    // likewise piece 7 reached going forwards.
    if (piece == 0 && direction != -1)
        runDirection = 1;
    else if (piece == 7 && direction != 1)
        runDirection = -1;
    else
        return true;
    runLength = 1;
    nibbles[(size_t) piece] = value;
    return true;
}

bool MtcInputParser::fullMessage (const uint8_t* data, int size, double time, Event& out) noexcept
{
    // The size test comes first, so that data[9] is read only when it exists.
    if (size < Mtc::fullFrameLength || data[1] != Mtc::universalRealTime || data[3] != Mtc::timeCodeSubId
        || data[4] != Mtc::fullMessageSubId || data[9] != Mtc::sysExEnd)
        return false;
    for (int i = 5; i < 9; ++i)
        if ((data[i] & 0x80) != 0)
            return false;

    // A full message says where the master stands: any sequence begun is void.
    resetSequence();

    out = {};
    out.kind = Event::Kind::fullMessage;
    out.time = time;
    out.complete = true;
    out.rateCode = (data[5] >> 5) & 0x03;
    out.timecode.hours = data[5] & 0x1F;
    out.timecode.minutes = data[6];
    out.timecode.seconds = data[7];
    out.timecode.frames = data[8];
    return true;
}

void MtcInputParser::resetSequence() noexcept
{
    lastPiece = -1;
    runLength = 0;
    runDirection = 0;
}

void MtcInputParser::enqueue (const Event& event) noexcept
{
    // The scope commits the slot when it is destroyed, after the copy, so pop() cannot see a
    // half-written event. AbstractFifo keeps one slot free: 512 slots hold 511 events.
    const auto scope = fifo.write (1);
    if (scope.blockSize1 > 0)
        ring[(size_t) scope.startIndex1] = event;
    else if (scope.blockSize2 > 0)
        ring[(size_t) scope.startIndex2] = event;
    else
        dropped.fetch_add (1, std::memory_order_relaxed);
}

bool MtcInputParser::pop (Event& out) noexcept
{
    const auto scope = fifo.read (1);
    if (scope.blockSize1 > 0)
        out = ring[(size_t) scope.startIndex1];
    else if (scope.blockSize2 > 0)
        out = ring[(size_t) scope.startIndex2];
    else
        return false;
    return true;
}
