#pragma once

// MIDI Time Code from decoded LTC frames, scheduled on the device's sample clock.
//
// MtcScheduler takes the frames the decoder completes (their time, direction and
// samples) and hands out MIDI Time Code messages, each with the sample at which it
// falls due. It needs no audio: tests drive it frame by frame.
//
// What it does with the frames:
//  - It follows one line of code (MtcTimeline). A frame that continues the line's
//    count, where the line expects it, is added to it. A frame that does not (a bit
//    error, noise after silence, the stretched frame before a dropout, a splice) is
//    only a candidate; when the next frame continues from the candidate the jump is
//    real and the output relocates to it (a locate). A start is a locate too: the
//    first two frames in a row that agree.
//  - The frame rate is the rate the code counts at (its label rate: 29.97 non-drop
//    code counts 30, film code played at PAL speed 24), never its speed. A locate takes
//    the running rate when its two frames can be counted at it and their length is
//    within varispeed of it, else the rate whose length is nearest theirs; the frame
//    numbers then correct it: a frame number the rate does not have raises it, a
//    second that wraps early (in time with the line) lowers it. The drop-frame flag
//    says 29.97 drop-frame at once.
//  - A locate sends one full-frame message naming the frame that begins at its
//    moment, then (quarter-frame mode) a fresh sequence from there.
//  - Quarter frames: sequences of eight pieces a quarter of the measured frame length
//    apart, back to back, each naming the frame that begins (at the input) when its
//    piece 0 is sent. Forward the pieces go out 0..7; in reverse 7..0, piece 0 last,
//    and consecutive sequences name frames two apart in the direction of play. Each
//    sequence is put on the line again, in small steps when the stream is close to
//    it and over one or two sequences when it is up to a frame off; further off it
//    relocates.
//  - Freewheel: when the code stops arriving, sequences go on along the line for the
//    freewheel time, then stop; code that was running down (getting slower, a tape
//    stopping) stops them at once. Code that comes back in line (within a frame of
//    the count) carries on the stream without a break.
//  - Full-frame mode: one message per decoded frame, naming the frame that begins
//    after it ended (less the output delay) on the line; a frame off the line gives
//    the line's frame instead.
// Every message is placed at the sample where the frame it names begins at the
// input, less the output delay, never before the frame that tells it was decoded.
//
// Audio thread only (processBlock); never allocates, locks or waits.

#include "MtcTimeline.h"
#include "Timecode.h"

#include <array>
#include <cstdint>
#include <limits>

class MtcScheduler
{
public:
    // A frame of the stream beginning: the time it carries, the rate the code counts
    // at, and its speed (1 = the rate's own, negative in reverse).
    struct FrameStart
    {
        Timecode time;
        int fps = 0;
        double speed = 0.0;
    };

    // Receives each message when it falls due: due is the sample it belongs at. Besides
    // the messages, frameBegins marks each frame of the stream where it begins (the
    // sample its quarter frame or full frame falls due at), once, for outputs that send
    // one packet a frame on the same clock: one per frame of the quarter-frame stream
    // (as it runs on, freewheels, relocates and stops), one per full frame in
    // full-frame mode.
    struct Sink
    {
        virtual ~Sink() = default;
        virtual void mtcMessage (int64_t due, const uint8_t* bytes, int size) noexcept = 0;
        virtual void frameBegins (int64_t /*due*/, const FrameStart&) noexcept {}
    };

    // What happened to a decoded frame.
    enum class Verdict
    {
        followed,    // continued the line
        candidate,   // off the line; waits for the next frame to confirm it
        located      // confirmed a jump (or a start): the output relocated
    };

    enum class State { noCode, locked, freewheel };

    // Full-frame messages held at once: a second of delay at 30 fps, and room to spare.
    static constexpr int maxPendingFullFrames = 64;
    // Frames of the line up to which a frame after a gap may still continue the count.
    static constexpr int maxGapFrames = 30 * 30;

    // The sample rate, and a fresh start: no line, no candidate, no stream, nothing
    // pending. The detected rate is kept.
    void prepare (double sampleRate) noexcept;

    // Per block, before its frames: where the block starts, whether full frames are
    // sent, the output delay in samples (at most a second either way; a negative one
    // places messages after their frames' starts, for code that reaches the receiver
    // later than it is decoded) and the freewheel time in samples (0 = off). A switch to full frames drops the running
    // sequence; back on quarter frames a fresh one starts from the line at once.
    void beginBlock (int64_t blockStart, bool fullFrame, int64_t outputDelay, int64_t freewheel) noexcept;

    // A decoded frame with a valid time; lastSample is its last sample, length its
    // length in samples as the decoder measured it.
    Verdict frameDecoded (const Timecode& time, bool reverse, int64_t lastSample, int64_t length) noexcept;

    // Hands every message due at or before lastSample to the sink, in order.
    void emitUpTo (int64_t lastSample, Sink&) noexcept;

    // Detected rate: 24, 25 or 30 (30 for drop-frame code), 0 before any.
    int detectedFps() const noexcept { return fps; }
    int rateCode() const noexcept { return code; }

    // What the output follows at sample `now`.
    State stateAt (int64_t now) const noexcept;

    const MtcTimeline& line() const noexcept { return timeline; }
    // The last frame was held out of the line, off it by more than the decoder's jitter:
    // the next one says whether the code moved.
    bool holdsAMove() const noexcept { return shiftPending; }

    // The clock was taken back by `samples` (a callback had read the next cycle's
    // clock, which looked like a lost cycle): what was decoded since `from` was placed
    // that far too late, and moves back, so it is taken for neither a jump of the code
    // nor one back.
    void clockTakenBack (int64_t from, int64_t samples) noexcept;

private:
    struct Frame
    {
        Timecode time;
        int dir = 1;
        int64_t last = 0;
        int64_t length = 0;
    };

    struct Pair
    {
        int fps = 0;
        bool drop = false;
        int advance = 0;
        int64_t firstLabel = 0, secondLabel = 0;
    };

    // How a frame that continues the count joins the line: added to it, starting it
    // again (the code moved), or held out of it (placed badly by the decoder).
    enum class LineFit { add, restart, hold };
    double expectedFrames (int64_t endSample) const noexcept;
    bool continuesLine (const Frame&, int64_t& label, int& advance, LineFit&) noexcept;
    bool promoteRate (const Frame&) noexcept;
    bool demoteRate (const Frame&) noexcept;
    // Non-drop code counted at another rate from its last frame on.
    void countAt (int newRate) noexcept;
    void demoteByPace() noexcept;
    int lowerRateWrap (const Frame& first) const noexcept;
    int lowerRateAt (const Frame&, double framesOn, double tolerance) const noexcept;
    bool agree (const Frame& first, const Frame& second, Pair&) const noexcept;
    bool needsThirdFrame (const Frame& first, const Frame& second, const Pair&) noexcept;
    void follow (const Frame&, int64_t label, int advance, LineFit) noexcept;
    void locate (const Frame& first, const Frame& second, const Pair&) noexcept;
    void setRate (int newFps, bool drop) noexcept;
    double nominalLength (int forFps, bool drop) const noexcept;

    double frameStart (int64_t k) const noexcept;
    void judgePredictions() noexcept;
    double earliestAfter (int64_t lastSample) const noexcept;
    int64_t firstFrameFrom (double earliest) const noexcept;
    void startStream (double earliest, bool withFullFrame) noexcept;
    void latchSequence (int64_t label, double firstPiece, double spacing) noexcept;
    void followSequence() noexcept;
    // Moves the pieces of the running sequence still to come so that the next sequence
    // starts on the line, where it is more than minOffset samples off.
    void retimeSequence (int64_t now, double minOffset) noexcept;
    int64_t nextSequenceLabel() const noexcept;
    double wantedStart (int64_t label, double spacing) const noexcept;
    bool freewheelAllows (double lastPieceDue) const noexcept;
    void skipStale (int64_t now) noexcept;
    void queueFullFrame (int64_t due, int64_t k, bool marksFrame) noexcept;
    FrameStart frameStartOf (const Timecode&) const noexcept;
    void fullFrameAfter (int64_t lastSample) noexcept;

    double rate = 48000.0;
    int64_t delay = 0;
    int64_t freewheelSamples = 0;
    bool fullFrameMode = false;
    bool modeKnown = false;

    MtcTimeline timeline;
    Frame candidate;
    bool haveCandidate = false;
    double unconfirmedPace = 0.0;   // a pair that skipped frames at an odd pace, waiting for a third
    bool slowing = false;         // the last frames came slower than the line: running down
    int slowRun = 0;              // frames in a row that took longer than the line
    bool haveLastFollowed = false;
    int64_t lastFollowedLabel = 0, lastFollowedEnd = 0;
    bool restartStream = false;   // the rate changed under the running stream
    bool shiftPending = false;    // the last frame was held out of the line, this far off it
    double shiftResidual = 0.0;
    int64_t shiftEnd = 0;   // the held frame's last sample, and its count from the line
    int64_t shiftCounted = 0;
    double restartLength = 0.0;   // the pace a restarted line goes on with (0: its own)
    // How far (mean square in samples squared, over the last few frames) the straight
    // line and the curve would have placed each frame from where it came, predicted as
    // far ahead as messages are placed.
    double lineError = 0.0, curveError = 0.0;
    int64_t emittedThrough = std::numeric_limits<int64_t>::min() / 2;   // the last sample messages were sent up to

    int fps = 0;
    bool dropFrame = false;
    int code = 0;
    int highestFrameNumber = 0;   // on the line since its last locate

    // The running quarter-frame sequence: piece i of the send order falls due at
    // round (sequenceStart + i * sequenceSpacing).
    bool streamOn = false;
    double sequenceStart = 0.0, sequenceSpacing = 0.0;
    int sent = 8;
    int64_t sequenceLabel = 0;
    int sequenceDir = 1;
    std::array<uint8_t, 8> sequenceBytes {};
    // The two frames whose starts the sequence's pieces mark, and the pieces (in send
    // order) that mark them.
    std::array<FrameStart, 2> sequenceFrames {};
    std::array<int, 2> sequenceMarks { 0, 4 };

    struct PendingFullFrame
    {
        int64_t due = 0;
        uint8_t bytes[10] {};
        bool marksFrame = false;   // no quarter frame marks this frame's start
        FrameStart frame;
    };
    std::array<PendingFullFrame, maxPendingFullFrames> pending {};
    int pendingHead = 0, pendingCount = 0;
};
