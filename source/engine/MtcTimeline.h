#pragma once

// Where the incoming code's frames begin, for MIDI Time Code scheduling.
//
// Frames are counted as labels: the number of a timecode's frame within the day, at
// a whole frame rate (24, 25 or 30) and in drop-frame numbering where the code uses
// it (FrameCount). MtcTimeline keeps the end samples of the last few frames of one
// run of code in a fixed ring and fits a least-squares line through them (end sample
// against frame count), so the measured frame length follows the code's real speed:
// 29.97 fps code, varispeed, a sound card whose clock is off. From the line it
// predicts the first sample of any later frame, in the direction of play, and names
// it. Until the ring holds enough frames the nominal length is used.
//
// Audio thread only; never allocates.

#include "Timecode.h"

#include <array>
#include <cstdint>

namespace FrameCount
{
// Frames in a day at fps (24, 25 or 30), drop-frame numbering when dropFrame.
int64_t framesPerDay (int fps, bool dropFrame) noexcept;

// The label of a timecode, or -1 when the timecode does not exist at that rate (a
// frame number of fps or more, a dropped label, a field out of range).
int64_t labelOf (const Timecode&, int fps, bool dropFrame) noexcept;

// The timecode of a label (taken modulo the day); drop-frame numbering when dropFrame.
Timecode timecodeOf (int64_t label, int fps, bool dropFrame) noexcept;

// to - from on the day's circle, in -day/2 .. day/2.
int64_t distance (int64_t from, int64_t to, int fps, bool dropFrame) noexcept;
} // namespace FrameCount

class MtcTimeline
{
public:
    static constexpr int ringSize = 16;
    // Below this many frames the slope is not trusted and the nominal length is used.
    static constexpr int minFitFrames = 4;
    // ... unless it is further than this share from the nominal length.
    static constexpr double shortRingTolerance = 0.005;

    // Forgets every frame.
    void reset() noexcept;

    // Starts a new line with one frame: its label, its last sample and its direction
    // (+1 forward, -1 reverse), counted at fps (dropFrame numbering when set).
    // nominalLength is the frame length in samples at the code's nominal rate, used
    // until the ring holds minFitFrames frames.
    void start (int64_t label, int64_t endSample, int direction, int fps, bool dropFrame, double nominalLength) noexcept;

    // Adds a frame `advance` frames after the last one (advance >= 1, in the direction
    // of play). With keepLine false the ring starts again from this frame while the
    // count goes on (code back after a gap, a little off the old line); the measured
    // length is kept, in place of nominalLength, until the new ring is long enough.
    // restartLength, when given with keepLine false, is the length the restarted ring
    // goes on with instead (the code's pace measured where it moved).
    void add (int64_t label, int64_t endSample, int advance, bool keepLine, double nominalLength, double restartLength = 0.0) noexcept;

    // The same line counted at another rate: the last frame's label at that rate.
    void relabel (int64_t lastLabelAtFps, int newFps) noexcept { last = lastLabelAtFps; countFps = newFps; }
    // Frames that ended at or after `from` ended `samples` earlier than recorded (the
    // clock they were placed by had been read a cycle ahead).
    void moveBack (int64_t from, int64_t samples, double nominalLength) noexcept;

    bool isEmpty() const noexcept { return count == 0; }
    int framesInRing() const noexcept { return count; }
    int64_t lastEndSample() const noexcept { return lastEnd; }
    int64_t lastLabel() const noexcept { return last; }
    int direction() const noexcept { return dir; }
    bool isReverse() const noexcept { return dir < 0; }
    int fps() const noexcept { return countFps; }
    bool isDropFrame() const noexcept { return drop; }

    // Samples per frame: the line's slope, or the nominal length while the ring is short.
    double frameLength() const noexcept { return slope; }

    // Predicted first sample of the k-th frame after the last one (k >= 1; k <= 0
    // gives frames already passed), in the direction of play.
    double frameStart (int64_t k) const noexcept { return (double) lastEnd + intercept + 1.0 + (double) (k - 1) * slope; }

    // The same prediction from a curve (a least-squares parabola) through the ends of
    // the last `span` frames (at most ringSize): follows a speed that changes within the
    // line's ring, as wow does, where the straight line lags it. The line's own while the
    // ring holds fewer than minFitFrames frames.
    double recentFrameStart (int64_t k, int span) const noexcept;
    // The frame length the line measures over its last `span` frames.
    double recentFrameLength (int span) const noexcept;

    // How well each prediction would have placed the newest frame `ahead` frames before
    // it came: the straight line through the ring's older frames and the curve through
    // the newest `span` of them, each fitted without the last `ahead` frames, put the
    // newest frame's end this many samples from where it ended. False while the ring
    // holds too few frames for both.
    bool predictionErrors (int ahead, int span, double& lineError, double& curveError) const noexcept;

    // How many frames after the last one the line puts a frame ending at endSample.
    double framesAfterLast (int64_t endSample) const noexcept;

    // The label and the timecode of the k-th frame after the last one (k may be 0).
    int64_t labelAfter (int64_t k) const noexcept;
    Timecode timecodeAfter (int64_t k) const noexcept;

private:
    void fit (double nominalLength) noexcept;
    // Least squares of end against frame count (a line for degree 1, a parabola for 2)
    // through `n` frames of the ring, the newest `skip` left out, x counted from the
    // last frame and the end from its end: end = c[0] + c[1] x + c[2] x^2. False when
    // they fix no fit.
    bool fitThrough (int skip, int n, int degree, double (&coefficients)[3]) const noexcept;

    std::array<int64_t, ringSize> ends {};
    std::array<int64_t, ringSize> indices {};
    int head = 0;   // slot of the next frame
    int count = 0;

    int64_t last = 0;
    int dir = 1;
    int countFps = 30;
    bool drop = false;
    int64_t lastEnd = 0;
    int64_t lastIndex = 0;
    double slope = 0.0;       // samples per frame
    double intercept = 0.0;   // fitted end of the last frame minus its measured end
    double heldLength = 0.0;  // the measured length a restarted ring goes on with
};
