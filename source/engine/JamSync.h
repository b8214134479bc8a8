#pragma once

// Plans regenerated LTC: for each frame the generator is about to write, the time it
// carries and how long it lasts, so that the frame leaves the output when the input's
// frame of the same time arrives at the input.
//
// The input's code is known as the MIDI Time Code scheduler's line (MtcTimeline): the
// frames already decoded, fitted to the sample clock, and from it the first sample
// of any later frame. A frame written at output sample `at` reaches the output
// connector `delay` samples (the input's and the output's latency) before the input
// frame that begins at clock sample `at + delay` has arrived at the input's
// connector, so the generator writes, at `at`, the input's frame that begins at
// `at + delay`, and makes it last until the next input frame's start, less the delay.
// Each frame's length is set from the line, so the output follows the input's speed
// (varispeed, wow, a sound card off its clock) and its phase to within a sample.
//
// Modes:
//  - jamOnce: frames are taken from the line until it has measured the code's rate
//    over a full ring of frames; after that the code free-runs at the standard rate
//    nearest that measure (29.97 and 23.976 code at their own rates).
//  - jamContinuous: every frame follows the line while the scheduler follows code or
//    freewheels; when that ends the code free-runs at the last measured length, and
//    follows the input again when it comes back. A jump of the input (a locate, a
//    splice) is followed at the next frame boundary. Frames always count on from the
//    last written one while the line's frame is within one frame of it, so a frame's
//    time never repeats or skips because of the phase.
// Until the input has given a line the planner has no frame to offer (silence).
//
// Audio thread only; never allocates, locks or waits.

#include "MtcScheduler.h"
#include "Timecode.h"

#include <cstdint>

class JamSync
{
public:
    enum class Mode
    {
        jamOnce,
        jamContinuous
    };

    struct Frame
    {
        bool valid = false;          // false: nothing to write yet (no code seen)
        Timecode time;               // carries the drop-frame flag of the code
        int fps = 0;                 // counting rate: 24, 25 or 30 (30 for drop-frame code)
        bool reverse = false;        // written with its bits in reverse order
        double length = 0.0;         // samples; fractional, the encoder carries the remainder
        bool followsInput = false;   // taken from the input's line (not free-running)
        int64_t silence = 0;         // samples of silence written before the frame begins
        bool leadIn = false;         // a sync word after the silence, ahead of the frame (LtcFrameWriter)
        bool waiting = false;        // no frame: the planner waits to hear the code after lost samples
    };

    // Longest and shortest frame the planner writes, as a share of the line's length:
    // a phase error larger than this is taken out over several frames.
    static constexpr double maxStretch = 0.25;
    // ... and at most this share longer, or maxShortStep shorter, than the frame
    // written before. A reader times the bits by those before them: a frame that
    // begins a quarter faster than the last is misread (its first bits hold the frame
    // units) or lost, above all just after a cut in the code.
    static constexpr double maxStep = 0.3;
    static constexpr double maxShortStep = 0.2;
    // Frames of the line each frame is placed from, by a curve through their ends: few
    // enough to follow wow, enough to average the decoder's sample-sized errors. (At
    // +-0.2 % 0.5 Hz wow, 25 fps, 8 frames put every frame within 2 samples of the
    // input's; a straight line through the line's 16 frames, a sixth of them.)
    static constexpr int recentSpan = 8;
    // Frames after lost samples up to which, with no code since, the output counts on
    // rather than follow the line as it was.
    static constexpr double staleFrames = 2.0;

    // How a loss of samples was heard: at once, on a frame clock and the callbacks'
    // instants alike; at once on a frame clock alone, whose reading may yet turn out to
    // have been late (taken back in the next block); or late, by an xrun's judgement.
    enum class LossHeard
    {
        atOnce,
        clockOnly,
        late
    };

    // The device's rate; the running code, if any, keeps its speed.
    void prepare (double sampleRate) noexcept;
    // Forgets the running code: the next frame comes from the line again.
    void start (Mode) noexcept;

    // The frame to write from output sample `at` on. `delay` is the input's and the
    // output's latency in samples, `now` the sample the scheduler's state is read at
    // (the block's start).
    Frame next (double at, const MtcScheduler&, int64_t delay, int64_t now) noexcept;

    // The device lost `lost` samples (an xrun, a stalled graph): its clock moved on to
    // `resumeAt` while nothing was written. Until the line has a frame that ended after
    // that, it cannot tell whether the code ran on through the loss (only this app's
    // cycles were lost, as with a tape machine) or waited with the device (the whole
    // graph stalled, a player in it too). Where less than half a frame was lost (since
    // the line last had a frame), the output counts on from the frame written last, at
    // the line's pace and in its phase, and then takes the phase the line gives; it
    // never goes back.
    // More lost, the two differ by a frame or more, and neither guess is safe: a count
    // ahead of code that waited would have to go back, one behind code that ran on
    // would skip a frame later on. Where the loss is heard at once, the output drops
    // the frame the loss cut, writes nothing until the line has heard the code after
    // the loss, then begins again on the line's next frame boundary with the line's
    // count. Heard on the frame clock alone, it counts on through the block it is
    // heard in and waits from the next, unless the reading was taken back by then.
    // Heard late (an xrun judged over a few blocks, on a device the app has to itself,
    // whose input runs on as the code's source does), the output has counted on across
    // it already: the count follows the line as it was (the code ran on) at once.
    void clockMoved (int64_t resumeAt, int64_t lost, LossHeard heard = LossHeard::atOnce) noexcept;
    // Once per block, before its frames: true once, in the first block of a wait after
    // a loss. The frame being written then is to be dropped: a lost cycle cut it (what
    // is left of it would read as some other time), or it guessed the code had waited.
    bool dropsFrameAt (int64_t blockStart) noexcept;
    // The device's clock was read `samples` late before (a late callback): what
    // clockMoved was told is taken back by as much.
    void clockTakenBack (int64_t samples) noexcept;

    Mode mode() const noexcept { return jamMode; }

private:
    Frame fromLine (double at, const MtcTimeline&, int64_t delay, bool freewheel) noexcept;
    double standardLength (double measured, int fps, bool drop) const noexcept;
    Frame freeRun() noexcept;
    // The length of a frame that is to take out the phase error of a frame `wanted`
    // samples long at the line's `slope`, within the stretch and the steps allowed.
    double steppedLength (double wanted, double slope) const noexcept;
    // The phase a frame of `length` takes out, with the frames that step back from it
    // to `slope`.
    static double phaseTakenOut (double length, double slope) noexcept;
    // Half a frame or more lost since the line last had a frame.
    bool lostHalfAFrame() const noexcept { return (double) lostWhileStale >= 0.5 * lastLength; }
    static Frame waitingFrame() noexcept
    {
        Frame f;
        f.waiting = true;
        return f;
    }
    // The line's frame k, lasting `length` samples after `silence`; the count goes on from it.
    Frame lineFrame (const MtcTimeline&, int64_t k, double length, double slope, int64_t silence) noexcept;
    // The frame after the last one written, lasting `length` samples.
    Frame countOn (double length) noexcept;
    double nominalLength (int fps, bool drop) const noexcept;

    double rate = 48000.0;
    Mode jamMode = Mode::jamContinuous;
    bool haveLast = false;
    bool freeRunning = false;   // jam once: the rate is measured, the code counts by itself
    int64_t lastLabel = 0;
    int lastFps = 0;
    bool lastDrop = false;
    int lastDir = 1;
    double lastLength = 0.0;
    double lastWritten = 0.0;      // the length of the frame written last
    bool clockJumped = false;      // samples were lost and the line has no frame since
    bool lostSinceFrame = false;   // samples were lost since the last frame from a fresh line
    int64_t jumpedTo = 0;
    int64_t lostWhileStale = 0;   // samples lost since the line last had a frame
    bool awaitingCode = false;    // silent after lost samples until the line hears the code again
    bool waitBegun = false;       // ... and has begun: dropsFrameAt said so
    bool unconfirmed = false;     // the loss was read on the frame clock alone
    bool ranOn = false;           // lost samples heard late: the code is taken to have run on
    bool placeAfterWait = false;   // the next frame from the line begins on its frame boundary
};
