#include "MtcScheduler.h"

#include "MtcMessages.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// libltc places a frame's end within a couple of samples of the true end and reports
// the frame up to two samples after the place it gives. A sequence started from a
// decoded frame puts its first piece at least this many samples after the reported
// end, so it never falls due before the frame is known and the stream is the same
// however the audio is cut into blocks.
constexpr int64_t frameReportMargin = 4;

// A frame continues the line when it ends within this share of a frame of where the
// line expects it (code that moved by less than a frame goes on counting; a frame off
// the line is held out of it until a second confirms the move); after a gap in the
// code (a dropout) within one whole frame.
constexpr double inLineTolerance = 0.75;
constexpr double afterGapTolerance = 1.0;
// A frame further than this from the line (in samples, or as a share of a frame)
// moved the code: the line starts again from it. Less is the decoder's jitter and the
// wow of a tape.
constexpr double minPhaseJump = 24.0;
constexpr double phaseJumpShare = 0.04;
// Frames lost between two decoded ones up to which the code counts as unbroken.
constexpr int maxFrameStep = 4;
// A pair that skips frames is odd when its pace is further than this share from the
// code's.
constexpr double oddPaceShare = 0.3;

// The code counts as running while its last frame ended at most this many frame
// lengths ago.
constexpr double runningFrames = 1.5;

// A frame that came this much slower than the line's length says the code is
// running down.
constexpr double slowingRatio = 1.04;

// Code found at a locate whose frames are this much longer than nominal runs far
// below any varispeed: a machine stopping or starting.
constexpr double slowCodeShare = 1.15;

// Following sequences: a stream within maxJitter samples of the line (what the fit
// through a few frames moves by) goes towards it by at most maxPhaseStep samples a
// sequence; one up to a frame off is put back over one or two sequences; further off
// it relocates.
constexpr double maxPhaseStep = 0.75;
constexpr double maxStretch = 0.3;
constexpr double maxJitter = 4.0;
// A running sequence is retimed as frames come where the line has moved further than
// retimeOffset samples from where the next sequence would start (less is left to the
// next sequence's small steps), each gap changing by at most maxDriftStep samples, so
// that the stream stays even.
constexpr double retimeOffset = 4.0;
constexpr double maxDriftStep = 1.5;

// A steady line (its last few frames within steadyPaceShare of its whole ring's pace)
// further than beyondVarispeedShare from the running rate's length is code of another
// rate, not the running one played off speed (see demoteByPace).
constexpr double steadyPaceShare = 0.005;
constexpr double beyondVarispeedShare = 0.12;

// Frames ahead of the last decoded one up to which their starts come from a curve
// through the last curveSpan frames (see frameStart).
constexpr int64_t curveFrames = 6;
constexpr int curveSpan = 8;
// The curve extrapolates a slow wow well and a fast one badly (a parabola through a
// third of a second of a 2 Hz wow overshoots by a millisecond 0.15 s ahead, where the
// straight line through the ring stays within a quarter of one). Each frame tells how
// far either would have placed it from as far back as the messages are scheduled
// ahead; the two are mixed, each weighed by the inverse of its recent mean square
// error, which keeps within half a millisecond where either alone is off by one at
// some wow. predictionWeight is the share the newest frame has in that mean.
constexpr double predictionWeight = 0.1;

// Messages this many frames overdue when a block begins are dropped (see skipStale).
constexpr double staleFrames = 2.0;

// Frame rates the line may measure (24 to 30 fps code, played far off speed).
constexpr double minPlausibleFps = 12.0, maxPlausibleFps = 60.0;

static_assert (Mtc::fullFrameLength == 10, "pending full frames hold ten bytes");
} // namespace

void MtcScheduler::prepare (double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    timeline.reset();
    haveCandidate = false;
    unconfirmedPace = 0.0;
    shiftPending = false;
    slowing = false;
    slowRun = 0;
    haveLastFollowed = false;
    streamOn = false;
    sent = 8;
    pendingHead = pendingCount = 0;
    modeKnown = false;
    lineError = curveError = 0.0;
    emittedThrough = std::numeric_limits<int64_t>::min() / 2;
}

void MtcScheduler::beginBlock (int64_t blockStart, bool fullFrame, int64_t outputDelay, int64_t freewheel) noexcept
{
    // A new output delay (the device's period or latency changed): what is scheduled
    // moves with it, so every message still leaves when its frame begins, or, where
    // that is now past, counts as overdue.
    const auto newDelay = std::clamp<int64_t> (outputDelay, -(int64_t) rate, (int64_t) rate);
    if (newDelay != delay)
    {
        const auto change = newDelay - delay;
        sequenceStart -= (double) change;
        for (int i = 0; i < pendingCount; ++i)
            pending[(size_t) ((pendingHead + i) % maxPendingFullFrames)].due -= change;
        delay = newDelay;
    }
    freewheelSamples = std::max<int64_t> (0, freewheel);
    skipStale (blockStart);

    if (modeKnown && fullFrame == fullFrameMode)
        return;

    const bool switched = modeKnown;
    fullFrameMode = fullFrame;
    modeKnown = true;

    if (fullFrame)
    {
        streamOn = false;
        sent = 8;
    }
    else if (switched)
    {
        // What full frames had waiting goes; quarter frames start from the line now.
        pendingCount = 0;
        if (stateAt (blockStart) == State::locked)
            startStream ((double) blockStart, false);
    }
}

void MtcScheduler::skipStale (int64_t now) noexcept
{
    // Messages fall due before the block that sends them only when the device lost
    // input on the way (an xrun, a clock that jumped on). Up to two frames late they
    // still go, at the block's start, so the count stays unbroken for a receiver that
    // is still chasing. Later ones would reach it after it stopped chasing (two frames
    // without a quarter frame), or all at once (seconds of them after a long stall).
    // They are dropped, and the stream starts again from the line where it is now
    // with a full frame, while the code or its freewheel lasts.
    const double length = timeline.frameLength();
    if (! (length > 0.0))
        return;
    const double stale = (double) now - staleFrames * length;

    while (pendingCount > 0 && (double) pending[(size_t) pendingHead].due < stale)
    {
        pendingHead = (pendingHead + 1) % maxPendingFullFrames;
        --pendingCount;
    }

    if (! streamOn || sent >= 8 || fullFrameMode || sequenceStart + sent * sequenceSpacing >= stale)
        return;

    streamOn = false;
    sent = 8;
    if (stateAt (now) == State::locked || freewheelAllows ((double) now + 8.0 * 0.25 * length))
        startStream ((double) now, true);
}

//==============================================================================
double MtcScheduler::nominalLength (int forFps, bool drop) const noexcept
{
    if (drop)
        return rate * 1001.0 / 30000.0;
    return forFps > 0 ? rate / forFps : 0.0;
}

void MtcScheduler::setRate (int newFps, bool drop) noexcept
{
    fps = drop ? 30 : newFps;
    dropFrame = drop;
    code = mtcRateCodeFor (fps, drop, code);
}

bool MtcScheduler::agree (const Frame& first, const Frame& second, Pair& pair) const noexcept
{
    if (first.dir != second.dir || first.time.dropFrame != second.time.dropFrame)
        return false;

    const int64_t apart = std::abs (second.last - first.last);
    const double minLength = std::max (64.0, rate / maxPlausibleFps), maxLength = rate / minPlausibleFps;

    // Every rate under which the second frame follows the first, by number and in time;
    // the one whose nominal length is nearest the measured one wins, the current one
    // whenever it is among them.
    bool found = false;
    double bestError = std::numeric_limits<double>::max();
    const bool drop = first.time.dropFrame;

    for (int candidateFps : { 24, 25, 30 })
    {
        if (drop && candidateFps != 30)
            continue;
        const auto a = FrameCount::labelOf (first.time, candidateFps, drop);
        const auto b = FrameCount::labelOf (second.time, candidateFps, drop);
        if (a < 0 || b < 0)
            continue;

        const auto advance = first.dir * FrameCount::distance (a, b, candidateFps, drop);
        if (advance < 1 || advance > maxFrameStep)
            continue;

        const double measured = (double) apart / (double) advance;
        const bool running = candidateFps == fps && drop == dropFrame;
        if (measured < minLength || measured > maxLength)
        {
            // Frames the running rate counts on, at a speed no code plays at: no code
            // yet (a machine running up from standstill), not frames of another rate.
            if (running)
                return false;
            continue;
        }

        const double nominal = nominalLength (candidateFps, drop);
        double error = std::abs (measured / nominal - 1.0);
        // The rate the code ran at, whenever the two frames can be counted at it: the
        // same reel cued or played on, wound, or running up, when its length says
        // nothing of its rate. Another reel's rate shows in its frame numbers, which
        // correct it (a higher frame number raises it, a second that wraps early lowers
        // it). Only with no rate yet does the length choose.
        if (running)
            error = -1.0;
        if (error < bestError)
        {
            bestError = error;
            pair = { candidateFps, drop, (int) advance, a, b };
            found = true;
        }
    }

    // Frames whose spacing is far from the rate they count at are not code.
    return found && bestError < 0.25;
}

double MtcScheduler::expectedFrames (int64_t endSample) const noexcept
{
    // Where the line puts a frame ending at endSample, counted from its last frame at
    // the pace of its last few frames: code that speeds up or slows down (a machine
    // running up, wow) stays in line where the whole ring's pace would lag it.
    const double recent = timeline.framesInRing() >= curveSpan / 2 ? timeline.recentFrameLength (curveSpan / 2) : 0.0;
    if (! (recent > 0.0))
        return timeline.framesAfterLast (endSample);
    return (double) (endSample - timeline.lastEndSample()) / recent;
}

bool MtcScheduler::continuesLine (const Frame& f, int64_t& label, int& advance, LineFit& fit) noexcept
{
    if (timeline.isEmpty() || fps == 0 || f.dir != timeline.direction() || f.time.dropFrame != dropFrame)
        return false;

    label = FrameCount::labelOf (f.time, fps, dropFrame);
    if (label < 0 && ! promoteRate (f))
        return false;

    // How many frames on the frame counts, and how far that is from where the line
    // puts a frame ending where this one did.
    int64_t counted = 0;
    double expected = 0.0;
    auto inLine = [&] {
        label = FrameCount::labelOf (f.time, fps, dropFrame);
        if (label < 0)
            return false;
        counted = timeline.direction() * FrameCount::distance (timeline.lastLabel(), label, fps, dropFrame);
        if (counted < 1 || counted > maxGapFrames)
            return false;
        expected = expectedFrames (f.last);
        const double tolerance = counted <= maxFrameStep ? inLineTolerance : afterGapTolerance;
        return std::abs ((double) counted - expected) <= tolerance;
    };
    if (! inLine() && ! (demoteRate (f) && inLine()))
        return false;

    // A frame further from the line than the decoder's jitter is held out of it: one
    // such frame is the decoder placing it badly (a level dip, a burst of noise); two
    // in a row moved the same way are the code itself moving (a player that skipped a
    // few samples, a device cycle lost on the way), and the line starts again from
    // there, so it follows at once rather than over a ring's worth of frames.
    advance = (int) counted;
    const double residual = ((double) counted - expected) * timeline.frameLength();
    const double jump = std::max (minPhaseJump, phaseJumpShare * timeline.frameLength());
    if (std::abs (residual) <= jump)
        fit = LineFit::add;
    else if (shiftPending && std::abs (residual - shiftResidual) <= jump)
        fit = LineFit::restart;
    else
        fit = LineFit::hold;

    // The pace between the held frame and this one: what a restarted line goes on
    // with (the old line's length may be what put the code off it, as after a locate
    // in a machine's run-up).
    restartLength = 0.0;
    if (fit == LineFit::restart && counted > shiftCounted)
    {
        const double pace = (double) std::llabs (f.last - shiftEnd) / (double) (counted - shiftCounted);
        if (std::abs (pace / timeline.frameLength() - 1.0) < 0.2)
            restartLength = pace;
    }
    shiftPending = fit == LineFit::hold;
    shiftResidual = residual;
    shiftEnd = f.last;
    shiftCounted = counted;
    return true;
}

bool MtcScheduler::promoteRate (const Frame& f) noexcept
{
    // A rate learnt from the frame length alone can be too low: 25 fps code played a
    // few per cent slow measures like 24. A frame number the rate does not have, where
    // the next frame at a higher rate would be, says so; the count carries on at that
    // rate without a break.
    if (dropFrame || f.time.frames < fps)
        return false;

    // Frame 24 says 25 or 30: the one nearer the line's length, unless 25 cannot count
    // this frame on from the last.
    const double length = timeline.frameLength();
    const bool thirtyNearer = length > 0.0 && std::abs (length / nominalLength (30, false) - 1.0) < std::abs (length / nominalLength (25, false) - 1.0);
    const int order[2][2] = { { 25, 30 }, { 30, 25 } };
    for (int higher : order[thirtyNearer ? 1 : 0])
    {
        if (higher <= fps || f.time.frames >= higher)
            continue;
        const auto last = FrameCount::labelOf (FrameCount::timecodeOf (timeline.lastLabel(), fps, false), higher, false);
        const auto label = FrameCount::labelOf (f.time, higher, false);
        if (last < 0 || label < 0)
            continue;
        const auto counted = timeline.direction() * FrameCount::distance (last, label, higher, false);
        if (counted < 1 || counted > maxFrameStep || std::abs ((double) counted - timeline.framesAfterLast (f.last)) > inLineTolerance)
            continue;

        countAt (higher);
        return true;
    }
    return false;
}

bool MtcScheduler::demoteRate (const Frame& f) noexcept
{
    // A rate can be too high as well: a locate keeps the rate the code ran at, and the
    // next reel may count fewer frames; film code played at PAL speed measures like 25.
    // Where such code's second wraps (frame 24 or 23 followed, in time with the line, by
    // frame 0 of the next second, or the other way round in reverse), the higher rate
    // would have frames missing; the lower one counts on by one. The count carries on
    // at the lower rate without a break.
    // Counted at the pace the line is judged by (its last few frames): the wrap often
    // comes while a machine still runs up after the reel's start.
    const int lower = lowerRateAt (f, expectedFrames (f.last), inLineTolerance);
    if (lower == 0)
        return false;

    countAt (lower);
    return true;
}

void MtcScheduler::demoteByPace() noexcept
{
    // A locate keeps the rate the code ran at, and the next reel may count fewer frames:
    // 24 fps code after 30 would be counted to frames 24 to 29 of each second until its
    // first wrap showed it. Where the line has run a full ring at a steady pace that no
    // tape plays the running rate at (further off than any varispeed) and near a lower
    // rate, and has carried no frame number that rate lacks, it counts at that rate now.
    // (24 and 25 are too close to tell apart so; their wrap does, see demoteRate.)
    if (dropFrame || fps <= 25 || timeline.framesInRing() < MtcTimeline::ringSize)
        return;
    const double pace = timeline.frameLength();
    const double recent = timeline.recentFrameLength (curveSpan / 2);
    if (! (pace > 0.0) || std::abs (recent / pace - 1.0) > steadyPaceShare || std::abs (pace / nominalLength (fps, false) - 1.0) < beyondVarispeedShare)
        return;
    const int lower = std::abs (pace / nominalLength (24, false) - 1.0) < std::abs (pace / nominalLength (25, false) - 1.0) ? 24 : 25;
    if (highestFrameNumber >= lower || std::abs (pace / nominalLength (lower, false) - 1.0) > beyondVarispeedShare)
        return;

    countAt (lower);
}

void MtcScheduler::countAt (int newRate) noexcept
{
    // The line's frames are counted at the new rate from here, and the stream, which
    // counted at the old one, starts again (a full frame) at the new.
    timeline.relabel (FrameCount::labelOf (FrameCount::timecodeOf (timeline.lastLabel(), fps, false), newRate, false), newRate);
    setRate (newRate, false);
    restartStream = streamOn;
}

int MtcScheduler::lowerRateWrap (const Frame& first) const noexcept
{
    // The line's last frame the last of a second at a lower rate, and this one the
    // first of the next, about as many frames on as it came after it.
    if (timeline.isEmpty() || first.dir != timeline.direction() || ! (timeline.frameLength() > 0.0))
        return 0;
    const double gap = (double) std::llabs (first.last - timeline.lastEndSample()) / timeline.frameLength();
    if (gap > maxFrameStep + 0.5)
        return 0;
    return lowerRateAt (first, gap, afterGapTolerance);
}

int MtcScheduler::lowerRateAt (const Frame& f, double framesOn, double tolerance) const noexcept
{
    // Only rates above every frame number the line has carried qualify; the line's
    // last frame must be the last of a second at that rate (its first, in reverse),
    // and f must count on from it by about framesOn.
    if (dropFrame)
        return 0;
    const auto lastTime = FrameCount::timecodeOf (timeline.lastLabel(), fps, false);
    for (int lower : { 25, 24 })
    {
        if (lower >= fps || highestFrameNumber >= lower || f.time.frames >= lower
            || lastTime.frames != (timeline.direction() > 0 ? lower - 1 : 0))
            continue;
        const auto last = FrameCount::labelOf (lastTime, lower, false);
        const auto label = FrameCount::labelOf (f.time, lower, false);
        if (last < 0 || label < 0)
            continue;
        const auto counted = timeline.direction() * FrameCount::distance (last, label, lower, false);
        if (counted >= 1 && counted <= maxFrameStep && std::abs ((double) counted - framesOn) <= tolerance)
            return lower;
    }
    return 0;
}

MtcScheduler::Verdict MtcScheduler::frameDecoded (const Timecode& time, bool reverse, int64_t lastSample, int64_t length) noexcept
{
    Frame f { time, reverse ? -1 : 1, lastSample, length };

    int64_t label = 0;
    int advance = 0;
    LineFit fit = LineFit::add;
    if (continuesLine (f, label, advance, fit))
    {
        follow (f, label, advance, fit);
        return Verdict::followed;
    }

    Pair pair;
    if (haveCandidate && agree (candidate, f, pair) && ! needsThirdFrame (candidate, f, pair))
    {
        if (const int lower = lowerRateWrap (candidate); lower != 0 && pair.fps == fps && ! pair.drop)
        {
            // The candidate was the code's second wrapping early, off the line only
            // because the line had not settled: the pair counts at the lower rate.
            pair.fps = lower;
            pair.firstLabel = FrameCount::labelOf (candidate.time, lower, false);
            pair.secondLabel = FrameCount::labelOf (f.time, lower, false);
        }
        locate (candidate, f, pair);
        return Verdict::located;
    }

    candidate = f;
    haveCandidate = true;

    // Full frames stay on the line: the frame the line says is there now.
    if (fullFrameMode && stateAt (lastSample) == State::locked)
        fullFrameAfter (lastSample);

    return Verdict::candidate;
}

bool MtcScheduler::needsThirdFrame (const Frame& first, const Frame& second, const Pair& pair) noexcept
{
    // A pair that skips frames at a pace far from the code's (the line's, or the
    // rate's with no line) is as often a misread frame beside a good one: the frame
    // a cut or a cue left half written reads as some other time, and with the next
    // good one seems to count on at twice the speed. Such a pair locates only once a
    // third frame keeps its pace; one that counts on at the code's pace replaces it.
    const double pace = (double) std::llabs (second.last - first.last) / pair.advance;
    const double reference = timeline.frameLength() > 0.0 ? timeline.frameLength() : nominalLength (pair.fps, pair.drop);
    const bool odd = pair.advance >= 2 && reference > 0.0 && std::abs (pace / reference - 1.0) > oddPaceShare;
    const bool confirmed = unconfirmedPace > 0.0 && std::abs (pace / unconfirmedPace - 1.0) <= oddPaceShare;
    unconfirmedPace = odd && ! confirmed ? pace : 0.0;
    return odd && ! confirmed;
}

void MtcScheduler::follow (const Frame& f, int64_t label, int advance, LineFit fit) noexcept
{
    const double length = timeline.frameLength();
    haveCandidate = false;
    unconfirmedPace = 0.0;
    highestFrameNumber = std::max (highestFrameNumber, f.time.frames);

    // Frames that each took longer than the line's length, two in a row: the code is
    // running down (a tape stopping); one at the line's pace again: it is not. One long
    // frame alone is the code moving (a lost cycle), not slowing.
    const auto sincePrevious = haveLastFollowed ? FrameCount::distance (lastFollowedLabel, label, fps, dropFrame) * timeline.direction() : 0;
    if (sincePrevious >= 1 && sincePrevious <= maxFrameStep && length > 0.0)
        slowRun = (double) (f.last - lastFollowedEnd) / (double) sincePrevious > slowingRatio * length ? slowRun + 1 : 0;
    else
        slowRun = 0;
    slowing = slowRun >= 2;
    haveLastFollowed = true;
    lastFollowedLabel = label;
    lastFollowedEnd = f.last;

    if (fit != LineFit::hold)
    {
        timeline.add (label, f.last, advance, fit == LineFit::add, nominalLength (fps, dropFrame), restartLength);
        if (fit == LineFit::add)
            judgePredictions();
        demoteByPace();
        // The running sequence is put back on the line as each frame comes: where only
        // the sequence after it would be, wow (a millisecond and more) is followed two
        // frames late. A line restarted (the code moved) is followed at once; a line
        // still short after a start is left to settle.
        if (streamOn && ! fullFrameMode && (fit == LineFit::restart || timeline.framesInRing() >= curveSpan))
            retimeSequence (f.last, fit == LineFit::restart ? 0.0 : retimeOffset);
    }

    if (fullFrameMode)
        fullFrameAfter (f.last);
    else if (! streamOn || restartStream)
        startStream (earliestAfter (f.last), true);   // code back after the stream stopped
    restartStream = false;
}

void MtcScheduler::locate (const Frame& first, const Frame& second, const Pair& pair) noexcept
{
    if (pair.fps != fps || pair.drop != dropFrame)
        setRate (pair.fps, pair.drop);

    const double nominal = nominalLength (fps, dropFrame);
    timeline.start (pair.firstLabel, first.last, first.dir, fps, dropFrame, nominal);
    timeline.add (pair.secondLabel, second.last, pair.advance, true, nominal);
    highestFrameNumber = std::max (first.time.frames, second.time.frames);
    haveCandidate = false;
    shiftPending = false;
    // Code found again at far below its speed is a machine running down (or still
    // running up): without more of it, the stream must not freewheel at that pace.
    const double pairLength = (double) std::llabs (second.last - first.last) / pair.advance;
    slowing = pairLength > slowCodeShare * nominal;
    slowRun = 0;
    haveLastFollowed = true;
    lastFollowedLabel = pair.secondLabel;
    lastFollowedEnd = second.last;

    if (fullFrameMode)
        fullFrameAfter (second.last);
    else
        startStream (earliestAfter (second.last), true);
}

double MtcScheduler::earliestAfter (int64_t lastSample) const noexcept
{
    // A message told by a frame goes after the frame, and after what has been sent: a
    // frame reported late (the reader's filters delay it) must not name a frame whose
    // start has already left, or the message leaves late.
    return (double) std::max (lastSample + 1 + frameReportMargin, emittedThrough + 1);
}

//==============================================================================
MtcScheduler::State MtcScheduler::stateAt (int64_t now) const noexcept
{
    if (timeline.isEmpty() || fps == 0)
        return State::noCode;

    const double length = timeline.frameLength();
    if (length > 0.0 && (double) timeline.lastEndSample() >= (double) now - runningFrames * length)
        return State::locked;

    return streamOn ? State::freewheel : State::noCode;
}

void MtcScheduler::judgePredictions() noexcept
{
    // How far ahead of the last decoded frame messages are placed: the output delay (it
    // holds the device's blocks), rounded up to frames. Not the block the frame came
    // in, so that the stream is the same however the audio is cut into blocks.
    const double length = timeline.frameLength();
    if (! (length > 0.0))
        return;
    const int ahead = (int) std::clamp<int64_t> ((int64_t) std::ceil ((double) std::abs (delay) / length), 1, curveFrames);
    double line = 0.0, curve = 0.0;
    if (! timeline.predictionErrors (ahead, curveSpan, line, curve))
        return;
    lineError += predictionWeight * (line * line - lineError);
    curveError += predictionWeight * (curve * curve - curveError);
}

double MtcScheduler::frameStart (int64_t k) const noexcept
{
    // Frames just ahead of the code follow a curve through its last few: wow moves the
    // code by a millisecond and more, and a straight line through the ring lags it.
    // Further ahead (the freewheel) the straight line, which extrapolates calmly.
    if (k > curveFrames)
        return timeline.frameStart (k);
    // Each prediction weighed by how well it has done: the inverse of its mean square
    // error (the curve alone until there is a measure).
    const double total = lineError + curveError;
    const double curveShare = total > 0.0 ? lineError / total : 1.0;
    const double curve = timeline.recentFrameStart (k, curveSpan);
    return curveShare >= 1.0 ? curve : curve * curveShare + timeline.frameStart (k) * (1.0 - curveShare);
}

int64_t MtcScheduler::firstFrameFrom (double earliest) const noexcept
{
    // The first frame whose start, less the output delay, is not before earliest.
    const double length = timeline.frameLength();
    const auto d = (double) delay;
    int64_t k = std::max<int64_t> (1, (int64_t) std::ceil ((earliest + d - frameStart (1)) / length) + 1);
    while (k > 1 && frameStart (k - 1) - d >= earliest)
        --k;
    while (frameStart (k) - d < earliest)
        ++k;
    return k;
}

void MtcScheduler::startStream (double earliest, bool withFullFrame) noexcept
{
    streamOn = false;
    sent = 8;

    const double length = timeline.frameLength();
    if (timeline.isEmpty() || fps == 0 || ! (length >= std::max (64.0, rate / maxPlausibleFps) && length <= rate / minPlausibleFps))
        return;

    const int64_t k = firstFrameFrom (earliest);
    const double frameDue = frameStart (k) - (double) delay;
    const double spacing = length * 0.25;

    // The full frame marks its frame's start where no piece does: in full-frame mode,
    // and in reverse (see below).
    if (withFullFrame)
        queueFullFrame ((int64_t) std::llround (frameDue), k, fullFrameMode || timeline.isReverse());

    // Forward, piece 0 (sent first) marks the named frame's start. In reverse piece 0
    // is sent last: the sequence that begins a quarter frame after this frame's start
    // ends on the start of the frame two further on, and names that one.
    if (timeline.isReverse())
        latchSequence (timeline.labelAfter (k + 2), frameDue + spacing, spacing);
    else
        latchSequence (timeline.labelAfter (k), frameDue, spacing);
}

void MtcScheduler::latchSequence (int64_t label, double firstPiece, double spacing) noexcept
{
    const auto named = FrameCount::timecodeOf (label, fps, dropFrame);
    const bool reverse = timeline.isReverse();
    for (int i = 0; i < 8; ++i)
        sequenceBytes[(size_t) i] = Mtc::quarterFrameData (reverse ? 7 - i : i, named, code);

    // Forward, piece 0 marks the named frame's start and piece 4 the next one's. In
    // reverse the fourth piece sent marks the start of the frame before the named one
    // (in the direction of play) and the last the named frame's.
    const int dir = timeline.direction();
    if (reverse)
    {
        sequenceFrames[0] = frameStartOf (FrameCount::timecodeOf (label - dir, fps, dropFrame));
        sequenceFrames[1] = frameStartOf (named);
        sequenceMarks = { 3, 7 };
    }
    else
    {
        sequenceFrames[0] = frameStartOf (named);
        sequenceFrames[1] = frameStartOf (FrameCount::timecodeOf (label + dir, fps, dropFrame));
        sequenceMarks = { 0, 4 };
    }

    sequenceLabel = label;
    sequenceDir = dir;
    sequenceStart = firstPiece;
    sequenceSpacing = spacing;
    sent = 0;
    streamOn = true;
}

int64_t MtcScheduler::nextSequenceLabel() const noexcept
{
    const int64_t day = FrameCount::framesPerDay (fps, dropFrame);
    return ((sequenceLabel + 2 * sequenceDir) % day + day) % day;
}

double MtcScheduler::wantedStart (int64_t label, double spacing) const noexcept
{
    // Where the line wants a sequence naming this label to send its first piece.
    const int64_t k = timeline.direction() * FrameCount::distance (timeline.lastLabel(), label, fps, dropFrame);
    return frameStart (k) - (double) delay - (timeline.isReverse() ? 7.0 * spacing : 0.0);
}

void MtcScheduler::retimeSequence (int64_t now, double minOffset) noexcept
{
    // The line moved under the running sequence (the code shifted by a lost cycle, or
    // after a dropout): its pieces still to come are moved so that the next sequence
    // starts on the new line, each gap at most maxStretch longer or shorter, the count
    // unbroken. Pieces already sent stay where they were.
    const double length = timeline.frameLength();
    if (sequenceDir != timeline.direction() || ! (length > 0.0) || sent >= 8)
        return;

    const double spacing = 0.25 * length;
    const double wanted = wantedStart (nextSequenceLabel(), spacing);
    const double natural = sequenceStart + 8.0 * sequenceSpacing;
    if (std::abs (wanted - natural) > length || std::abs (wanted - natural) <= minOffset)
        return;   // a locate, when the sequence ends; or within the line's jitter

    if (sent == 0 && minOffset > 0.0)
        return;   // just latched on the line; a drift is put back from the next piece on
    if (sent == 0)
    {
        // Nothing sent yet: the whole sequence moves, if its start is still to come.
        const double moved = sequenceStart + (wanted - natural);
        if (moved >= (double) now + 1.0)
        {
            sequenceStart = moved;
            sequenceSpacing = spacing;
            return;
        }
    }

    const double lastDue = sequenceStart + (sent - 1) * sequenceSpacing;
    double newSpacing = (wanted - lastDue) / (8 - sent + 1);
    if (std::abs (newSpacing / spacing - 1.0) > maxStretch)
        return;
    // A drift (wow) is followed by gaps that change a little at a time: the stream
    // stays even, and a frame the decoder placed badly moves it by little.
    if (minOffset > 0.0)
        newSpacing = std::clamp (newSpacing, sequenceSpacing - maxDriftStep, sequenceSpacing + maxDriftStep);
    // Messages are sent up to `now` before each frame is taken in: the next piece may
    // not move back there, or it would leave late in the next block, even an empty one.
    if (lastDue + newSpacing < (double) now + 1.0)
        return;
    sequenceSpacing = newSpacing;
    sequenceStart = lastDue - (sent - 1) * newSpacing;
}

void MtcScheduler::clockTakenBack (int64_t from, int64_t samples) noexcept
{
    if (samples <= 0)
        return;
    auto back = [from, samples] (int64_t& sample) {
        if (sample >= from)
            sample -= samples;
    };
    back (candidate.last);
    back (shiftEnd);
    back (lastFollowedEnd);
    back (emittedThrough);
    timeline.moveBack (from, samples, nominalLength (fps, dropFrame));
}

bool MtcScheduler::freewheelAllows (double lastPieceDue) const noexcept
{
    // The last piece of the next sequence, at the input, within the freewheel time (and
    // a frame) of the code's last frame; never for code that was running down.
    // Nor for code far slower than its rate (a machine running down or up, beyond any
    // varispeed): the stream would run on at a pace no tape keeps.
    if (freewheelSamples <= 0 || slowing || timeline.frameLength() > slowCodeShare * nominalLength (fps, dropFrame))
        return false;
    return lastPieceDue + (double) delay <= (double) (timeline.lastEndSample() + freewheelSamples) + timeline.frameLength();
}

void MtcScheduler::followSequence() noexcept
{
    streamOn = false;
    const double length = timeline.frameLength();
    if (timeline.isEmpty() || ! (length > 0.0) || sequenceDir != timeline.direction())
        return;

    const double spacing = length * 0.25;
    const double natural = sequenceStart + 8.0 * sequenceSpacing;
    const bool running = (double) timeline.lastEndSample() >= natural - runningFrames * length;
    if (! running && ! freewheelAllows (natural + 7.0 * spacing))
        return;

    // Where the line wants the next sequence's first piece.
    const int64_t label = nextSequenceLabel();
    const double offset = wantedStart (label, spacing) - natural;

    if (std::abs (offset) > length)
    {
        // More than a frame from the line: a locate.
        startStream (natural, true);
        return;
    }

    // The jitter of the measured line moves the start a little at a time; a real offset
    // (up to a frame: a device or player that lost a cycle) is spread over the gaps of
    // this sequence, each at most maxStretch longer or shorter, so the stream is back on
    // the line with the next one (two for the largest), with no break in the count.
    const double limit = std::abs (offset) <= maxJitter ? maxPhaseStep : maxStretch * 8.0 * spacing;
    const double correction = std::clamp (offset, -limit, limit);
    const double step = std::clamp (correction, -maxPhaseStep, maxPhaseStep);
    latchSequence (label, natural + step, spacing + (correction - step) / 8.0);
}

//==============================================================================
MtcScheduler::FrameStart MtcScheduler::frameStartOf (const Timecode& time) const noexcept
{
    const double length = timeline.frameLength();
    const double speed = length > 0.0 ? nominalLength (fps, dropFrame) / length : 1.0;
    return { time, fps, timeline.isReverse() ? -speed : speed };
}

void MtcScheduler::queueFullFrame (int64_t due, int64_t k, bool marksFrame) noexcept
{
    if (pendingCount == maxPendingFullFrames)   // the oldest gives way
    {
        pendingHead = (pendingHead + 1) % maxPendingFullFrames;
        --pendingCount;
    }
    auto& slot = pending[(size_t) ((pendingHead + pendingCount) % maxPendingFullFrames)];
    slot.due = due;
    const auto named = timeline.timecodeAfter (k);
    Mtc::fullFrame (slot.bytes, named, code);
    slot.marksFrame = marksFrame;
    slot.frame = frameStartOf (named);
    ++pendingCount;
}

void MtcScheduler::fullFrameAfter (int64_t lastSample) noexcept
{
    const double length = timeline.frameLength();
    if (timeline.isEmpty() || ! (length > 0.0))
        return;

    const auto earliest = std::max (lastSample + 1, emittedThrough + 1);
    const int64_t k = firstFrameFrom ((double) earliest - 0.5);
    const auto due = std::max<int64_t> (earliest, (int64_t) std::llround (frameStart (k) - (double) delay));
    queueFullFrame (due, k, true);
}

void MtcScheduler::emitUpTo (int64_t lastSample, Sink& sink) noexcept
{
    constexpr auto never = std::numeric_limits<int64_t>::max();
    emittedThrough = std::max (emittedThrough, lastSample);

    for (;;)
    {
        const int64_t fullDue = pendingCount > 0 ? pending[(size_t) pendingHead].due : never;
        const int64_t pieceDue = streamOn && sent < 8 && ! fullFrameMode
                                     ? (int64_t) std::llround (sequenceStart + sent * sequenceSpacing)
                                     : never;
        const int64_t due = std::min (fullDue, pieceDue);
        if (due > lastSample)
            return;

        if (fullDue <= pieceDue)
        {
            const auto& full = pending[(size_t) pendingHead];
            sink.mtcMessage (fullDue, full.bytes, Mtc::fullFrameLength);
            if (full.marksFrame)
                sink.frameBegins (fullDue, full.frame);
            pendingHead = (pendingHead + 1) % maxPendingFullFrames;
            --pendingCount;
            continue;
        }

        const uint8_t message[2] = { Mtc::quarterFrameStatus, sequenceBytes[(size_t) sent] };
        sink.mtcMessage (pieceDue, message, 2);
        if (sent == sequenceMarks[0] || sent == sequenceMarks[1])
            sink.frameBegins (pieceDue, sequenceFrames[sent == sequenceMarks[0] ? 0 : 1]);
        if (++sent == 8)
            followSequence();
    }
}
