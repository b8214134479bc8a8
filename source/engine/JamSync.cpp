#include "JamSync.h"

#include "LtcFrameWriter.h"

#include <algorithm>
#include <cmath>

void JamSync::prepare (double sampleRate) noexcept
{
    // A device that restarts at another rate: the running code goes on at the same
    // speed in the new rate's samples (its line is measured afresh).
    const double newRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    if (haveLast && rate > 0.0)
        lastLength *= newRate / rate;
    rate = newRate;
}

void JamSync::start (Mode m) noexcept
{
    jamMode = m;
    haveLast = false;
    freeRunning = false;
    clockJumped = false;
    lostSinceFrame = false;
    awaitingCode = placeAfterWait = ranOn = false;
}

void JamSync::clockMoved (int64_t resumeAt, int64_t lost, LossHeard heard) noexcept
{
    lostWhileStale = clockJumped ? lostWhileStale + lost : lost;
    clockJumped = true;
    lostSinceFrame = true;
    jumpedTo = resumeAt;
    // Jam once counts by itself after its first frame: the input's moves are not its own.
    const bool follows = jamMode == Mode::jamContinuous || ! haveLast;
    const bool large = haveLast && follows && lastLength > 0.0 && lostHalfAFrame();
    ranOn = large && heard == LossHeard::late;
    awaitingCode = large && heard != LossHeard::late;
    waitBegun = false;
    unconfirmed = heard == LossHeard::clockOnly;
}

bool JamSync::dropsFrameAt (int64_t blockStart) noexcept
{
    if (! awaitingCode || waitBegun || blockStart < jumpedTo || (unconfirmed && blockStart == jumpedTo))
        return false;
    waitBegun = true;
    return true;
}

void JamSync::clockTakenBack (int64_t samples) noexcept
{
    if (! clockJumped || samples <= 0)
        return;
    lostWhileStale = std::max<int64_t> (0, lostWhileStale - samples);
    jumpedTo -= samples;
    if (lostWhileStale == 0)
        clockJumped = lostSinceFrame = false;   // nothing was lost
    const bool waits = awaitingCode && lostHalfAFrame();
    // A wait already begun ends, and the output begins again on the line's boundary.
    placeAfterWait = placeAfterWait || (awaitingCode && waitBegun && ! waits);
    awaitingCode = waits;
    ranOn = ranOn && lostHalfAFrame();
}

double JamSync::nominalLength (int fps, bool drop) const noexcept
{
    if (drop)
        return rate * 1001.0 / 30000.0;
    return fps > 0 ? rate / fps : rate / 30.0;
}

double JamSync::standardLength (double measured, int fps, bool drop) const noexcept
{
    // The standard rate nearest the measured length among those the code's count can
    // run at: 29.97 and 30 for 30 counted, 23.976, 24 and PAL's 25 for 24 counted (film
    // and film at PAL speed), 25 and film's 24 for 25 counted.
    struct Standard
    {
        int fps;
        bool drop;
        double rate;
    };
    static constexpr double pulledDown = 1000.0 / 1001.0;
    static constexpr Standard standards[] = {
        { 30, false, 30.0 },
        { 30, false, 30.0 * pulledDown },
        { 30, true, 30.0 * pulledDown },
        { 25, false, 25.0 },
        { 25, false, 24.0 },
        { 24, false, 24.0 },
        { 24, false, 24.0 * pulledDown },
        { 24, false, 25.0 },
    };

    double best = nominalLength (fps, drop);
    if (! (measured > 0.0))
        return best;
    for (const auto& standard : standards)
    {
        const double length = rate / standard.rate;
        if (standard.fps == fps && standard.drop == drop && std::abs (length / measured - 1.0) < std::abs (best / measured - 1.0))
            best = length;
    }
    return best;
}

JamSync::Frame JamSync::next (double at, const MtcScheduler& scheduler, int64_t delay, int64_t now) noexcept
{
    // Jam once takes its first frame (time and phase) from the input, then counts by
    // itself; the input only refines its rate until the line has measured it over a
    // full ring of frames (so 29.97 non-drop and 23.976 code are not counted at 30 and
    // 24). Jumps of the input after the first frame are not followed.
    if (jamMode == Mode::jamOnce && haveLast)
    {
        const auto& line = scheduler.line();
        if (! freeRunning && scheduler.stateAt (now) == MtcScheduler::State::locked && line.framesInRing() >= MtcTimeline::ringSize
            && line.fps() == lastFps && line.isDropFrame() == lastDrop)
        {
            freeRunning = true;
            lastLength = standardLength (line.frameLength(), lastFps, lastDrop);
        }
        return freeRun();
    }

    if (jamMode == Mode::jamContinuous || ! haveLast)
    {
        const auto& line = scheduler.line();
        const auto state = scheduler.stateAt (now);
        if (state != MtcScheduler::State::noCode && ! line.isEmpty() && line.frameLength() > 0.0)
        {
            // The line is stale after lost samples until it has a frame from after
            // them; with no code two frames on, and no move held for confirmation, the
            // code is taken to have run on (a tape does) and the line holds again.
            if (clockJumped && ranOn)
                clockJumped = lostSinceFrame = ranOn = false;
            if (clockJumped
                && (line.lastEndSample() >= jumpedTo
                    || (at > (double) jumpedTo + staleFrames * line.frameLength() && ! scheduler.holdsAMove())))
                clockJumped = false;
            if (awaitingCode && waitBegun)
            {
                if (clockJumped)
                    return waitingFrame();
                awaitingCode = false;
                placeAfterWait = true;
            }
            auto frame = fromLine (at, line, delay, state == MtcScheduler::State::freewheel);
            if (jamMode == Mode::jamOnce)
                lastLength = standardLength (lastLength, lastFps, lastDrop);
            return frame;
        }
    }

    if (! haveLast)
        return {};
    // With the line gone quiet after the loss (no freewheel, or the code lost too) the
    // wait goes on as long as it would for a line that had no frame: the code may yet
    // be heard. After that the count runs on by itself.
    if (awaitingCode && waitBegun && at <= (double) jumpedTo + staleFrames * lastLength)
        return waitingFrame();
    awaitingCode = placeAfterWait = false;
    return freeRun();
}

JamSync::Frame JamSync::fromLine (double at, const MtcTimeline& line, int64_t delay, bool freewheel) noexcept
{
    // While code arrives, a curve through the last few frames follows wow. Without
    // code it would be extrapolated for seconds and run away from the code's speed:
    // the freewheel follows the straight line through the whole ring, as the MIDI Time
    // Code does.
    const double slope = freewheel ? line.frameLength() : line.recentFrameLength (recentSpan);
    auto startOf = [&line, freewheel] (int64_t k) { return freewheel ? line.frameStart (k) : line.recentFrameStart (k, recentSpan); };
    const double first = startOf (1);
    const double wanted = at + (double) delay;

    const int fps = line.fps();
    const bool drop = line.isDropFrame();
    const int dir = line.direction();
    const bool sameCount = haveLast && fps == lastFps && drop == lastDrop && dir == lastDir;

    // While the line is stale after lost samples the output counts on at the line's
    // pace and keeps its phase.
    if (clockJumped && sameCount)
    {
        auto frame = countOn (lastWritten > 0.0 ? std::clamp (slope, lastWritten * (1.0 - maxShortStep), lastWritten * (1.0 + maxStep)) : slope);
        frame.followsInput = true;
        return frame;
    }

    // After a wait the output begins again on the line's next frame boundary, with the
    // line's count: later than the frame written last (the code ran on, or time passed
    // in the wait), never the same or earlier.
    if (placeAfterWait)
    {
        placeAfterWait = lostSinceFrame = false;
        int64_t k = (int64_t) std::ceil ((wanted - first) / slope) + 1;
        if (sameCount)
            k -= std::min<int64_t> (0, FrameCount::distance (lastLabel + dir, line.labelAfter (k), fps, drop) * dir);
        // A forward frame has a sync word ahead of it, after at least four bits' silence
        // (a reader's count of bits starts afresh after that much); where they do not
        // fit before this boundary, the frame begins on the next.
        const double leadIn = dir > 0 ? (LtcFrameWriter::leadInBits + 4) / 80.0 : 0.0;
        if (startOf (k) - (double) delay - at < leadIn * slope)
            ++k;
        const double length = std::clamp (startOf (k + 1) - startOf (k), slope * (1.0 - maxStretch), slope * (1.0 + maxStretch));
        const double quiet = startOf (k) - (double) delay - at - (dir > 0 ? LtcFrameWriter::leadInLength (length) : 0.0);
        auto frame = lineFrame (line, k, length, slope, (int64_t) std::max (0.0, std::round (quiet)));
        frame.leadIn = dir > 0;
        return frame;
    }

    // The line's frame that begins nearest to where this one must.
    int64_t k = (int64_t) std::llround ((wanted - first) / slope) + 1;

    // Count on from the last frame written when the line's frame is that one's
    // successor or a neighbour of it: the phase is then taken out by the frame's
    // length, never by repeating or skipping a time. Across lost samples the line may
    // be further on (the code ran on while the output was lost): the count skips
    // forward to it where counting on would leave the output more than a frame's
    // correction behind, and never goes back.
    if (sameCount)
    {
        const int64_t expected = lastLabel + dir;
        const int64_t off = FrameCount::distance (expected, line.labelAfter (k), fps, drop) * dir;
        const double behind = wanted - startOf (k - off);
        if (lostSinceFrame ? (off < 0 || (off > 0 && behind <= maxStretch * slope)) : std::abs (off) <= 1)
            k -= off;
    }
    lostSinceFrame = false;

    // The phase is taken out by the frame's length: at most maxStretch of the line's
    // length, and at most maxStep longer (maxShortStep shorter) than the frame before,
    // so that a reader of the output (which follows the code's speed from frame to
    // frame) never meets an abrupt frame. A clock that stepped for a cycle (a late
    // callback, an xrun) then moves the output a little for a few frames instead of
    // tearing one frame apart.
    const double end = startOf (k + 1) - (double) delay;
    const double length = sameCount && lastWritten > 0.0 ? steppedLength (end - at, slope)
                                                         : std::clamp (end - at, slope * (1.0 - maxStretch), slope * (1.0 + maxStretch));
    return lineFrame (line, k, length, slope, 0);
}

JamSync::Frame JamSync::lineFrame (const MtcTimeline& line, int64_t k, double length, double slope, int64_t silence) noexcept
{
    lastWritten = length;

    Frame frame;
    frame.valid = true;
    frame.fps = line.fps();
    frame.reverse = line.direction() < 0;
    frame.length = length;
    frame.followsInput = true;
    frame.silence = silence;
    lastLabel = line.labelAfter (k);
    frame.time = FrameCount::timecodeOf (lastLabel, line.fps(), line.isDropFrame());
    frame.time.dropFrame = line.isDropFrame();

    haveLast = true;
    lastFps = line.fps();
    lastDrop = line.isDropFrame();
    lastDir = line.direction();
    lastLength = slope;
    return frame;
}

double JamSync::phaseTakenOut (double length, double slope) noexcept
{
    // This frame, then the frames after it stepping back to the line's length as fast
    // as the steps allow.
    double taken = 0.0;
    for (int i = 0; i < 16 && length != slope; ++i)
    {
        taken += slope - length;
        length = length < slope ? std::min (slope, length * (1.0 + maxStep)) : std::max (slope, length * (1.0 - maxShortStep));
    }
    return taken;
}

double JamSync::steppedLength (double wanted, double slope) const noexcept
{
    const double lo = std::max (slope * (1.0 - maxStretch), lastWritten * (1.0 - maxShortStep));
    const double hi = std::min (slope * (1.0 + maxStretch), lastWritten * (1.0 + maxStep));
    if (lo > hi)   // the line's length moved further than a step since the frame before
        return std::clamp (std::clamp (wanted, slope * (1.0 - maxStretch), slope * (1.0 + maxStretch)), lastWritten * (1.0 - maxShortStep),
                           lastWritten * (1.0 + maxStep));

    // A frame far shorter (or longer) than the line's cannot be followed by one of the
    // line's length: the frames after it step back and take out more phase. The frame
    // is chosen so that this one and those steps back together take out the error, so
    // the output lands on the line's phase rather than past it.
    const double error = slope - wanted;
    if (error >= phaseTakenOut (lo, slope))
        return lo;
    if (error <= phaseTakenOut (hi, slope))
        return hi;
    double shorter = lo, longer = hi;   // what is taken out falls as the frame grows
    for (int i = 0; i < 40; ++i)
    {
        const double mid = 0.5 * (shorter + longer);
        (phaseTakenOut (mid, slope) > error ? shorter : longer) = mid;
    }
    return 0.5 * (shorter + longer);
}

JamSync::Frame JamSync::freeRun() noexcept
{
    return countOn (lastLength);
}

JamSync::Frame JamSync::countOn (double length) noexcept
{
    const int64_t day = FrameCount::framesPerDay (lastFps, lastDrop);
    lastLabel = ((lastLabel + lastDir) % day + day) % day;

    Frame frame;
    frame.valid = true;
    frame.fps = lastFps;
    frame.reverse = lastDir < 0;
    frame.length = length;
    lastWritten = length;
    frame.time = FrameCount::timecodeOf (lastLabel, lastFps, lastDrop);
    frame.time.dropFrame = lastDrop;
    return frame;
}
