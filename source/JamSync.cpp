/*
 * Places a frame on the input's line through fromLine() or counts one on from the last through
 * freeRun(). Both work from the last* fields, so the count can carry on across a switch between
 * them. prepare() and start() clear haveLast, without which freeRun() has nothing to count from.
 */
#include "JamSync.h"

#include <algorithm>
#include <cmath>

void JamSync::prepare (double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    haveLast = false;
}

void JamSync::start (Mode m) noexcept
{
    jamMode = m;
    haveLast = false;
}

double JamSync::nominalLength (int fps, bool drop) const noexcept
{
    if (drop)
        return rate * 1001.0 / 30000.0;
    return fps > 0 ? rate / fps : rate / 30.0;
}

JamSync::Frame JamSync::next (double at, const MtcScheduler& scheduler, int64_t delay, int64_t now) noexcept
{
    if (jamMode == Mode::jamContinuous || ! haveLast)
    {
        const auto& line = scheduler.line();
        if (scheduler.stateAt (now) != MtcScheduler::State::noCode && ! line.isEmpty() && line.frameLength() > 0.0)
        {
            auto frame = fromLine (at, line, delay);
            // fromLine() has just stored the measured length; the free run that follows in this
            // mode needs the nominal one.
            if (jamMode == Mode::jamOnce)
                lastLength = nominalLength (lastFps, lastDrop);
            return frame;
        }
    }

    if (! haveLast)
        return {};
    return freeRun();
}

JamSync::Frame JamSync::fromLine (double at, const MtcTimeline& line, int64_t delay) noexcept
{
    const double slope = line.recentFrameLength (recentSpan);
    auto startOf = [&line] (int64_t k) { return line.recentFrameStart (k, recentSpan); };
    const double first = startOf (1);
    // With first 10000, slope 1920 and wanted 13900 the quotient 2.03 rounds to 2, and k is 3,
    // since frame 1 starts at first.
    const double wanted = at + (double) delay;

    // The line's frame that begins nearest to where this one must.
    int64_t k = (int64_t) std::llround ((wanted - first) / slope) + 1;

    const int fps = line.fps();
    const bool drop = line.isDropFrame();
    const int dir = line.direction();

    // Count on from the last frame written when the line's frame is that one's
    // successor or a neighbour of it: the phase is then taken out by the frame's
    // length, never by repeating or skipping a time.
    if (haveLast && fps == lastFps && drop == lastDrop && dir == lastDir)
    {
        const int64_t expected = lastLabel + dir;
        // Positive when the line is ahead in the running direction: after label 100 forwards, a
        // line at 102 gives 1, and k steps back to 101.
        const int64_t off = FrameCount::distance (expected, line.labelAfter (k), fps, drop) * dir;
        if (std::abs (off) <= 1)
            k -= off;
    }

    const double end = startOf (k + 1) - (double) delay;
    // Measured from at, so the phase error goes into this length; a slope of 2000 allows 1500 to
    // 2500 samples.
    const double length = std::clamp (end - at, slope * (1.0 - maxStretch), slope * (1.0 + maxStretch));

    Frame frame;
    frame.valid = true;
    frame.fps = fps;
    frame.reverse = dir < 0;
    frame.length = length;
    frame.followsInput = true;
    lastLabel = line.labelAfter (k);
    frame.time = FrameCount::timecodeOf (lastLabel, fps, drop);
    frame.time.dropFrame = drop;

    haveLast = true;
    lastFps = fps;
    lastDrop = drop;
    lastDir = dir;
    // The slope, not the corrected length, so a free run does not repeat a phase correction.
    lastLength = slope;
    return frame;
}

JamSync::Frame JamSync::freeRun() noexcept
{
    const int64_t day = FrameCount::framesPerDay (lastFps, lastDrop);
    // % keeps the sign in C++: in reverse, label 0 gives -1, which adding day turns into day - 1.
    lastLabel = ((lastLabel + lastDir) % day + day) % day;

    Frame frame;
    frame.valid = true;
    frame.fps = lastFps;
    frame.reverse = lastDir < 0;
    frame.length = lastLength;
    frame.time = FrameCount::timecodeOf (lastLabel, lastFps, lastDrop);
    frame.time.dropFrame = lastDrop;
    return frame;
}
