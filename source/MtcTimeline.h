#pragma once

// Where the incoming code's frames begin, for MIDI Time Code scheduling.
//
// MtcTimeline keeps the end samples of the last few consecutive decoded frames in a
// fixed ring and fits a least-squares line through them (end sample against frame
// count), so the measured frame length follows the code's real speed: 29.97 fps code,
// varispeed, a sound card whose clock is off. From the line it predicts the first
// sample of any later frame and names it (drop-frame numbering and the 24-hour wrap,
// in the direction of play). A jump, a change of direction or a dropout starts the
// ring again; until it holds enough frames the nominal length is used.
//
// Audio thread only; never allocates.

#include "Timecode.h"

#include <ltc.h>

#include <array>
#include <cstdint>

class MtcTimeline
{
public:
    static constexpr int ringSize = 16;
    // Below this many frames the slope is not trusted and the nominal length is used.
    static constexpr int minFitFrames = 4;
    // Frames lost between two decoded ones (damaged code) up to which the ring goes on.
    static constexpr int maxFrameStep = 4;

    // Forgets every frame.
    void reset() noexcept;

    // Adds a decoded frame whose last sample is endSample. fps is the integer frame rate
    // used to count frames (30 for drop-frame code; 0 when not yet known: 24, 25 and 30
    // are tried). nominalLength is the frame length in samples at the code's nominal
    // rate, or 0 when unknown (then a line through two frames is already used).
    void addFrame (const LTCFrame& frame, bool reverse, int64_t endSample, int fps, double nominalLength) noexcept;

    bool isEmpty() const noexcept { return count == 0; }
    int framesInRing() const noexcept { return count; }
    int64_t lastEndSample() const noexcept { return lastEnd; }
    bool isReverse() const noexcept { return reverse; }

    // Samples per frame: the line's slope, or the nominal length while the ring is short.
    double frameLength() const noexcept { return slope; }

    // Predicted first sample of the k-th frame after the last decoded one (k >= 1), in
    // the direction of play.
    double frameStart (int k) const noexcept { return (double) lastEnd + intercept + 1.0 + (k - 1) * slope; }

    // The timecode of the k-th frame after the last decoded one (k >= 0), in the
    // direction of play, counted at fps (30 for drop-frame code); drop-frame when the last
    // decoded frame was.
    Timecode timecodeAfter (int k, int fps) const noexcept;

    // Steps a frame's timecode by one frame forwards or backwards; no date, 24-hour wrap.
    static void step (LTCFrame& frame, int fps, bool backwards) noexcept;

private:
    void fit (double nominalLength) noexcept;
    int framesBetween (const LTCFrame& from, const LTCFrame& to, bool backwards, int fps) const noexcept;

    std::array<int64_t, ringSize> ends {};
    std::array<int64_t, ringSize> indices {};
    int head = 0;       // slot of the next frame
    int count = 0;

    LTCFrame last {};
    bool reverse = false;
    int64_t lastEnd = 0;
    int64_t lastIndex = 0;
    double slope = 0.0;      // samples per frame
    double intercept = 0.0;  // fitted end of the last frame minus its measured end
};
