#include "MtcFollower.h"

#include "MtcTimeline.h"

#include <algorithm>
#include <cmath>

void MtcFollower::prepare (double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    reset();
}

void MtcFollower::reset() noexcept
{
    current = State::idle;
    recentCount = 0;
    againstDirection = 0;
    offLine = 0;
    history = 0;
    errorTrend = 0.0;
    period = 0.0;
    haveLast = false;
    lastLength = 0.0;
    restarted = false;
    parkPending = false;
    parkStarted = false;
}

double MtcFollower::nominalLength() const noexcept
{
    return rate / standardRate();
}

double MtcFollower::standardRate() const noexcept
{
    switch (code)
    {
        case 0: return pulledDown ? 24000.0 / 1001.0 : 24.0;
        case 1: return 25.0;
        case 2: return 30000.0 / 1001.0;
        default: return pulledDown ? 30000.0 / 1001.0 : 30.0;
    }
}

int64_t MtcFollower::labelOfRelative (int64_t relative) const noexcept
{
    const int64_t day = FrameCount::framesPerDay (fps(), dropFrame());
    return ((baseLabel + relative) % day + day) % day;
}

void MtcFollower::handle (const MtcInputParser::Event& e) noexcept
{
    if (e.kind == MtcInputParser::Event::Kind::fullMessage)
    {
        // The master stands still at the full message's time.
        const int c = e.rateCode & 3;
        const int f = c == 0 ? 24 : c == 1 ? 25
                                           : 30;
        const int64_t label = FrameCount::labelOf (e.timecode, f, c == 2);
        recentCount = 0;
        history = 0;
        if (label < 0)
        {
            drop (true);
            return;
        }
        code = c;
        lastFps = f;
        lastDrop = c == 2;
        haveLast = false;
        park (label);
        return;
    }

    // The quarter frames in order, newest last.
    if (e.direction == 0)
        recentCount = 0;
    if (recentCount == (int) recent.size())
        std::rotate (recent.begin(), recent.begin() + 1, recent.end());
    else
        ++recentCount;
    recent[(size_t) recentCount - 1] = { e.time, e.piece };
    lastArrival = e.time;

    bool onLine = false;
    double matched = 0.0;
    if (current == State::following)
        onLine = track (e, matched);

    if (! e.complete)
        return;

    if (current == State::following && onLine && (e.rateCode & 3) == code)
    {
        // The sequence's piece 0 must sit where the line puts its label; anything else
        // is a jump of the master (a locate while rolling).
        const int64_t label = FrameCount::labelOf (e.timecode, fps(), dropFrame());
        const double pieceZero = matched - pieceOffset (e.piece, period > 0.0 ? 1 : -1);
        if (label >= 0 && pieceZero == 4.0 * (double) FrameCount::distance (baseLabel, label, fps(), dropFrame()))
            return;
    }
    acquire (e);
}

void MtcFollower::acquire (const MtcInputParser::Event& e) noexcept
{
    const int c = e.rateCode & 3;
    const int f = c == 0 ? 24 : c == 1 ? 25
                                       : 30;
    const int64_t label = FrameCount::labelOf (e.timecode, f, c == 2);
    if (label < 0 || recentCount < (int) recent.size())
        return;

    // A least-squares line through the sequence's eight arrivals, the sequence's label
    // the new base.
    const int dir = e.piece == 7 ? 1 : -1;
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (const auto& a : recent)
    {
        const double x = pieceOffset (a.piece, dir);
        sx += x;
        sy += a.time;
        sxx += x * x;
        sxy += x * a.time;
    }
    const double n = (double) recent.size();
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double nominalQuarter = rate / (4.0 * (c == 1 ? 25.0 : c == 0 ? 24.0
                                                                        : 30.0));
    // Half to twice normal speed, in the sequence's own direction: slower or faster
    // code is no code the output can carry.
    if (! (slope * dir > 0.5 * nominalQuarter && slope * dir < 2.0 * nominalQuarter))
        return;

    const bool wasFollowing = current == State::following;
    code = c;
    if (! wasFollowing)
        pulledDown = false;
    baseLabel = label;
    period = slope;
    linePosition = pieceOffset (e.piece, dir);
    lineTime = (sy - slope * sx) / n + slope * linePosition;
    history = (int) recent.size();
    errorTrend = 0.0;
    largeErrors = 0.0;
    againstDirection = 0;
    offLine = 0;
    current = State::following;
    parkPending = false;
    restarted = true;

    // Following already (a locate): the output goes on from its last frame, counting on
    // when the line's frame is that one's successor and jumping otherwise. Else the
    // first frame starts afresh on the line's boundary. Either way the frame being
    // written is of the old line (takeRestart).
    if (wasFollowing && haveLast && lastFps == fps() && lastDrop == dropFrame())
        lastRelative = FrameCount::distance (baseLabel, lastLabel, fps(), dropFrame());
    else
        haveLast = false;
}

bool MtcFollower::track (const MtcInputParser::Event& e, double& matched) noexcept
{
    const int dir = period > 0.0 ? 1 : -1;
    if (e.direction != 0 && e.direction != dir)
    {
        // The master turned round: a run of the other way begins; silence until its
        // first sequence is in.
        if (++againstDirection >= 2)
            drop (false);
        return false;
    }
    againstDirection = 0;

    // The position of this piece nearest where the line expects the arrival.
    const double expected = positionAt (e.time);
    const double residue = pieceOffset (e.piece, dir);
    const double position = residue + 8.0 * std::round ((expected - residue) / 8.0);
    if (std::abs (position - expected) > 0.5)
    {
        // Out of the line's rhythm: the master jumped, or the arrival is no quarter
        // frame of this run. A few in a row and the line is given up: silence until
        // the first sequence of the new run is in (a stationary frame begun now would
        // hold the new run back by a frame).
        if (++offLine >= 3)
            drop (false);
        return false;
    }
    offLine = 0;
    matched = position;

    const double step = position - linePosition;
    if (step * dir <= 0.0)
        return true;   // a repeated message: the line has it already

    // The loop: the arrival's error moves the line's time by alpha and its period by
    // beta (per quarter frame); the gains are a least-squares fit's over `history`.
    history = std::min (history + 1, maxHistory);
    const double k = history;
    const double alpha = 2.0 * (2.0 * k - 1.0) / (k * (k + 1.0));
    const double beta = 6.0 / (k * (k + 1.0));
    const double predicted = timeOf (position);
    const double error = e.time - predicted;
    lineTime = predicted + alpha * error;
    period += beta * error / step;
    linePosition = position;

    // Errors that keep to one side: the speed changed; the loop takes fresh arrivals
    // more to heart for a while. Small ones show in their average; large ones (a third
    // of a quarter frame, beyond the jitter) three in a row, before they leave the
    // line's rhythm.
    errorTrend += 0.05 * (error - errorTrend);
    const double large = std::abs (error) > std::abs (period) / 3.0 ? (error > 0.0 ? 1.0 : -1.0) : 0.0;
    largeErrors = large != 0.0 && large * largeErrors >= 0.0 ? largeErrors + large : 0.0;
    if (std::abs (errorTrend) > 0.15 * std::abs (period) || std::abs (largeErrors) >= 3.0)
    {
        history = std::min (history, refitHistory);
        errorTrend = 0.0;
        largeErrors = 0.0;
    }

    // 30 against 29.97 (24 against 23.976) once the line has averaged long enough to
    // tell 0.1 % apart.
    if ((code == 0 || code == 3) && history >= 256)
    {
        const double measured = rate / (4.0 * std::abs (period));
        const double whole = code == 0 ? 24.0 : 30.0;
        pulledDown = std::abs (measured - whole * 1000.0 / 1001.0) < std::abs (measured - whole);
    }
    return true;
}

void MtcFollower::park (int64_t label) noexcept
{
    current = State::parked;
    parkLabel = label;
    parkPending = true;
    parkStarted = false;
    history = 0;
}

void MtcFollower::drop (bool parkOnLast) noexcept
{
    // The arrivals in order stay: the sequence they begin may be the new run's first.
    history = 0;
    if (parkOnLast && haveLast)
    {
        haveLast = false;
        park (lastLabel);
        return;
    }
    haveLast = false;
    current = State::idle;
}

MtcFollower::Frame MtcFollower::next (double at, int64_t delay) noexcept
{
    if (current == State::following && at - lastArrival > stopQuarterFrames * std::abs (period))
        drop (true);   // the quarter frames stopped

    if (current == State::parked)
    {
        if (! parkStarted)
        {
            parkStarted = true;
            parkUntil = at + (double) freewheel;
        }
        if (at >= parkUntil)
        {
            current = State::idle;
            parkPending = false;
            return {};
        }
        Frame frame;
        frame.valid = true;
        frame.stationary = true;
        frame.fps = lastFps;
        frame.time = FrameCount::timecodeOf (parkLabel, lastFps, lastDrop);
        frame.time.dropFrame = lastDrop;
        frame.length = nominalLength();
        return frame;
    }

    if (current != State::following)
        return {};

    const double wanted = at + (double) delay;
    const int dir = period > 0.0 ? 1 : -1;
    const double frameLength = 4.0 * std::abs (period);

    if (haveLast)
    {
        const int64_t successor = lastRelative + dir;
        const double start = timeOf (4.0 * (double) (dir > 0 ? successor : successor + 1));
        // Within half a frame the count goes on and the frame's length takes the
        // phase out (over several frames where it is more than maxStretch): a count
        // never skips or repeats for the phase.
        if (std::abs (start - wanted) < 0.5 * frameLength)
            return frameAt (successor, wanted, false);
    }

    // Afresh: the first frame whose start (in the direction of play) is at or after
    // `wanted`.
    const double position = positionAt (wanted);
    const int64_t relative = dir > 0 ? (int64_t) std::ceil (position / 4.0) : (int64_t) std::floor (position / 4.0) - 1;
    return frameAt (relative, wanted, true);
}

MtcFollower::Frame MtcFollower::frameAt (int64_t relative, double wanted, bool fresh) noexcept
{
    const int dir = period > 0.0 ? 1 : -1;
    const double frameLength = 4.0 * std::abs (period);
    const double start = timeOf (4.0 * (double) (dir > 0 ? relative : relative + 1));
    const double end = timeOf (4.0 * (double) (dir > 0 ? relative + 1 : relative));

    Frame frame;
    frame.valid = true;
    frame.silence = fresh ? (int) std::max (0.0, std::ceil (start - wanted - 1.0e-6)) : 0;
    frame.length = std::clamp (end - (wanted + frame.silence), (1.0 - maxStretch) * frameLength, (1.0 + maxStretch) * frameLength);
    if (! fresh && lastLength > 0.0)
        frame.length = std::clamp (frame.length, (1.0 - maxStretch) * lastLength, (1.0 + maxStretch) * lastLength);
    lastLength = frame.length;
    frame.fps = fps();
    frame.reverse = dir < 0;
    const int64_t label = labelOfRelative (relative);
    frame.time = FrameCount::timecodeOf (label, fps(), dropFrame());
    frame.time.dropFrame = dropFrame();

    haveLast = true;
    lastRelative = relative;
    lastLabel = label;
    lastFps = fps();
    lastDrop = dropFrame();
    return frame;
}

bool MtcFollower::incomingTime (double t, Timecode& out) const noexcept
{
    if (current == State::following)
    {
        const auto relative = (int64_t) std::floor (positionAt (t) / 4.0);
        out = FrameCount::timecodeOf (labelOfRelative (relative), fps(), dropFrame());
        out.dropFrame = dropFrame();
        return true;
    }
    if (current == State::parked && parkPending)
    {
        out = FrameCount::timecodeOf (parkLabel, lastFps, lastDrop);
        out.dropFrame = lastDrop;
        return true;
    }
    return false;
}
