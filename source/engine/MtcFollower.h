#pragma once

// Plans LTC that follows incoming MIDI Time Code ("Follow MTC").
//
// The quarter frames' arrival times carry milliseconds of jitter; the follower
// smooths them with a delay-locked loop. Quarter frames are counted on one line of
// quarter-frame positions, frame L (MtcTimeline's FrameCount label) from 4L to 4L + 4.
// A sequence names the frame that begins as its piece 0 is sent, in either direction
// (as this program's own MIDI Time Code does): going forwards piece p of the sequence
// of label L sits at 4L + p, going backwards at 4L + 4 + p, the pieces coming 7 to 0. The loop
// keeps the arrival time of the current position and the time one quarter frame
// takes (negative going backwards), and corrects both by each arrival's error. Its
// gains start as a least-squares fit of the arrivals so far, so a fresh line is
// right after the first sequence, and narrow down to a fit over maxHistory quarter
// frames (seconds), which averages the jitter out; a run of errors to one side (the
// master changed speed) widens them again.
//
// A frame written at output sample `at` must leave the output when the incoming time
// passes its start less `delay` (the MIDI input's and the audio output's latency), so
// the planner writes at `at` the frame the line says begins at `at + delay`, and
// makes it end where the line's next frame begins. A frame after silence starts on
// the line's frame boundary (silence is written up to it), so the output phase comes
// from the incoming time alone and is the same after every restart.
//
// Parking: on a full message, or when quarter frames stop (none for stopQuarterFrames
// of their periods), the last frame (the full message's) repeats as stationary code,
// at the rate's nominal length, for the freewheel time, then silence follows. After a
// change of direction or a jump out of the line's rhythm the output is silent until
// a sequence of the new run has arrived. The count restarts with the first complete
// sequence after that.
//
// Rate: from the rate code; 30 and 29.97 code (rate code 3), and 24 and 23.976 (rate
// code 0), are told apart by the measured speed, nearest standard rate.
//
// Audio thread only; never allocates, locks or waits.

#include "MtcInputParser.h"
#include "Timecode.h"

#include <array>
#include <cstdint>

class MtcFollower
{
public:
    struct Frame
    {
        bool valid = false;        // false: nothing to write (silence until called again)
        int silence = 0;           // samples of silence before the frame
        Timecode time;             // carries the drop-frame flag of the code
        int fps = 0;               // counting rate: 24, 25 or 30
        bool reverse = false;      // bits in reverse order
        double length = 0.0;       // samples, fractional
        bool stationary = false;   // a parked frame, repeated
    };

    enum class State
    {
        idle,        // no line: silence
        following,   // the line gives the frames
        parked       // the last frame repeats, then silence
    };

    // Quarter frames the loop averages over at most, and the most it counts as fresh
    // when the errors run to one side.
    static constexpr int maxHistory = 2048;
    static constexpr int refitHistory = 32;
    // Quarter-frame periods without one after which the master counts as stopped.
    static constexpr double stopQuarterFrames = 6.0;
    // Most a frame is stretched or shortened to take out a phase error, against the
    // line's length and against the frame before: a reader times the bits by those
    // before them, and loses a frame a fifth shorter than the last.
    static constexpr double maxStretch = 0.1;

    void prepare (double sampleRate) noexcept;
    // Forgets everything: silence until a sequence arrives.
    void reset() noexcept;
    // Stationary code after a stop lasts this long (samples; 0 = straight to silence).
    void setFreewheelSamples (int64_t samples) noexcept { freewheel = samples < 0 ? 0 : samples; }

    // One event, its time in samples on the clock `next` is called with, in order of
    // arrival.
    void handle (const MtcInputParser::Event&) noexcept;

    // The frame to write from output sample `at` on, `delay` samples ahead of the
    // incoming time.
    Frame next (double at, int64_t delay) noexcept;

    // True once after the follower took a new line (a first sequence, a jump, a restart
    // after a stop): the frame being written, if any, is of the old state and is best
    // cut off, so the new run's first frame comes at its own boundary.
    bool takeRestart() noexcept
    {
        const bool r = restarted;
        restarted = false;
        return r;
    }

    State state() const noexcept { return current; }
    // The incoming time at sample `t` (following: from the line; parked: the parked
    // frame's), its rate code, and the standard rate (24, 23.976, 25, 29.97, 30)
    // measured. False when idle.
    bool incomingTime (double t, Timecode& out) const noexcept;
    int rateCode() const noexcept { return code; }
    double standardRate() const noexcept;
    // Samples one quarter frame takes on the line (negative backwards), 0 without one.
    double quarterFramePeriod() const noexcept { return current == State::following ? period : 0.0; }

private:
    struct Arrival
    {
        double time;
        int piece;
    };

    void acquire (const MtcInputParser::Event& completing) noexcept;
    // Takes a quarter frame into the loop; false when it is off the line (matched: its
    // position, when on it).
    bool track (const MtcInputParser::Event&, double& matched) noexcept;
    void park (int64_t label) noexcept;
    void drop (bool parkOnLast) noexcept;
    // Where piece p of a sequence sits, relative to four times the sequence's label.
    static double pieceOffset (int piece, int dir) noexcept { return piece + (dir < 0 ? 4.0 : 0.0); }
    double timeOf (double position) const noexcept { return lineTime + (position - linePosition) * period; }
    double positionAt (double t) const noexcept { return linePosition + (t - lineTime) / period; }
    int64_t labelOfRelative (int64_t relative) const noexcept;
    Frame frameAt (int64_t relative, double wanted, bool fresh) noexcept;
    double nominalLength() const noexcept;
    int fps() const noexcept { return code == 0 ? 24 : code == 1 ? 25
                                                                 : 30; }
    bool dropFrame() const noexcept { return code == 2; }

    double rate = 48000.0;
    int64_t freewheel = 0;
    State current = State::idle;

    // The last quarter frames in order (for a fresh line's fit).
    std::array<Arrival, 8> recent {};
    int recentCount = 0;
    int againstDirection = 0;   // quarter frames in a row against the line's direction
    int offLine = 0;            // quarter frames in a row off the line's rhythm

    // The line: quarter-frame position (relative to 4 * baseLabel) against time.
    int code = 1;
    bool pulledDown = false;   // 29.97 (23.976) measured for rate code 3 (0)
    int64_t baseLabel = 0;
    double linePosition = 0.0;   // a whole position: the last one the loop took
    double lineTime = 0.0;
    double period = 0.0;
    int history = 0;
    double errorTrend = 0.0;
    double largeErrors = 0.0;   // large errors in a row, signed by their side
    double lastArrival = 0.0;

    // What was written.
    bool haveLast = false;
    int64_t lastRelative = 0;   // the last frame written, relative to baseLabel
    int64_t lastLabel = 0;
    double lastLength = 0.0;
    bool lastDrop = false;
    int lastFps = 25;
    bool restarted = false;
    bool parkPending = false;   // park from the next frame on
    int64_t parkLabel = 0;
    double parkUntil = 0.0;
    bool parkStarted = false;
};
