#pragma once

// Writes LTC frames of a chosen time, length, direction and user bits as audio.
//
// One libltc encoder per counting rate (24, 25, 30 and 29.97 drop frame), made with
// buffers for frames up to half as long again as nominal (and a sync word ahead), so that a frame of any rate
// and any length the jam planner asks for is written on the audio thread without
// allocating. The encoders carry the fractional remainder of each frame's length on
// to the next, so frames of fractional length keep their average exactly.
//
// The samples are the encoder's unsigned 8-bit levels centred on 0 (scaled by 1/127),
// written to one channel and copied to a second one when given.
//
// prepare() and release() allocate (message thread, outside the callback lock);
// beginFrame() and write() run on the audio thread and never allocate.

#include "Timecode.h"

#include <array>
#include <cstdint>
#include <memory>

struct LTCEncoder;

class LtcFrameWriter
{
public:
    LtcFrameWriter();
    ~LtcFrameWriter();
    LtcFrameWriter (const LtcFrameWriter&) = delete;
    LtcFrameWriter& operator= (const LtcFrameWriter&) = delete;

    // Makes the encoders for a sample rate; false when one cannot be made.
    bool prepare (double sampleRate);
    void release() noexcept;
    bool isPrepared() const noexcept { return encoders[0] != nullptr; }

    // The 32 user bits every following frame carries (LSB first in the frame).
    void setUserBits (uint32_t bits) noexcept { userBits = bits; }
    uint32_t getUserBits() const noexcept { return userBits; }

    // The binary group flags every following frame carries: bit 0 = flag bit 0 (bit 43
    // of the frame, user bits hold characters), bit 1 = flag bit 1 (bit 58, the time is
    // clock time), bit 2 = flag bit 2 (bit 59; at 25 fps that bit keeps the frame's
    // polarity and is not a flag).
    void setBinaryGroupFlags (unsigned flags) noexcept { groupFlags = flags & 7u; }

    double getSampleRate() const noexcept { return rate; }

    // Encodes one frame: time (its dropFrame flag picks the 29.97 encoder), counting
    // rate fps (24, 25 or 30), length in samples (within 0.5..1.5 of nominal; outside
    // it is limited), in reverse bit order when reverse. The frame's samples are then
    // taken with write(). Returns false when not prepared.
    // With leadIn, a forward frame has the sync word a frame before it would end with
    // ahead of it (leadInBits more samples): after silence a reader has lost its bit
    // clock, and libltc starts its count of a frame's bits afresh at the first edge
    // after a long silence, so the first bits it hears may slip and the frame read
    // shifted. The sync word sets its bit clock and count as in running code, and reads
    // as no frame itself. A reverse frame begins with its own sync word already.
    static constexpr int leadInBits = 16;
    // The samples the sync word ahead of a frame `length` samples long takes.
    static constexpr double leadInLength (double length) noexcept { return leadInBits / 80.0 * length; }
    bool beginFrame (const Timecode& time, int fps, double length, bool reverse, bool leadIn = false) noexcept;

    // Copies up to count samples of the frame begun last to left (and right when not
    // null); returns how many were written (0 once the frame is used up).
    int write (float* left, float* right, int count) noexcept;
    int samplesLeft() const noexcept { return left; }
    // Drops what is left of the frame begun last (its code is no longer wanted).
    void abandonFrame() noexcept
    {
        samples = nullptr;
        left = 0;
        readPos = 0;
    }

    // Nominal frame length in samples at a counting rate.
    double nominalLength (int fps, bool dropFrame) const noexcept;

private:
    struct EncoderDeleter
    {
        void operator() (LTCEncoder*) const noexcept;
    };
    using EncoderPtr = std::unique_ptr<LTCEncoder, EncoderDeleter>;

    static int encoderIndex (int fps, bool dropFrame) noexcept;

    double rate = 0.0;
    std::array<EncoderPtr, 4> encoders;
    uint32_t userBits = 0;
    unsigned groupFlags = 0;
    const unsigned char* samples = nullptr;
    int left = 0;
    int readPos = 0;
};
