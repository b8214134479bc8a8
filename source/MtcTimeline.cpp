#include "MtcTimeline.h"

#include <cmath>

namespace
{
bool sameTime (const LTCFrame& a, const LTCFrame& b) noexcept
{
    return a.frame_units == b.frame_units && a.frame_tens == b.frame_tens && a.secs_units == b.secs_units
           && a.secs_tens == b.secs_tens && a.mins_units == b.mins_units && a.mins_tens == b.mins_tens
           && a.hours_units == b.hours_units && a.hours_tens == b.hours_tens;
}

LTC_TV_STANDARD standardFor (int fps) noexcept
{
    return fps == 25 ? LTC_TV_625_50 : (fps == 24 ? LTC_TV_FILM_24 : LTC_TV_525_60);
}
} // namespace

void MtcTimeline::reset() noexcept
{
    head = 0;
    count = 0;
    slope = 0.0;
    intercept = 0.0;
}

void MtcTimeline::step (LTCFrame& frame, int fps, bool backwards) noexcept
{
    // A frame number the rate does not have (damaged or odd code) is counted at 30, so
    // the count still wraps to a timecode.
    if (fps < 1 || fps > 30 || frame.frame_tens * 10 + frame.frame_units >= fps)
        fps = 30;

    // No date in the user bits, so the time simply wraps at midnight; the parity bit
    // is of no use here.
    if (backwards)
        ltc_frame_decrement (&frame, fps, standardFor (fps), LTC_NO_PARITY);
    else
        ltc_frame_increment (&frame, fps, standardFor (fps), LTC_NO_PARITY);
}

Timecode MtcTimeline::timecodeAfter (int k, int fps) const noexcept
{
    LTCFrame f = last;
    for (int i = 0; i < k; ++i)
        step (f, fps, reverse);
    SMPTETimecode t {};
    ltc_frame_to_time (&t, &f, 0);
    return Timecode::fromSmpte (t, f.dfbit != 0);
}

int MtcTimeline::framesBetween (const LTCFrame& from, const LTCFrame& to, bool backwards, int fps) const noexcept
{
    LTCFrame f = from;
    for (int k = 1; k <= maxFrameStep; ++k)
    {
        step (f, fps, backwards);
        if (sameTime (f, to))
            return k;
    }
    return 0;
}

void MtcTimeline::addFrame (const LTCFrame& frame, bool isReverse, int64_t endSample, int fps, double nominalLength) noexcept
{
    int advance = 0;

    if (count > 0 && isReverse == reverse)
    {
        if (fps > 0)
            advance = framesBetween (last, frame, reverse, fps);
        else
            for (int candidate : { 24, 25, 30 })
                if ((advance = framesBetween (last, frame, reverse, candidate)) != 0)
                    break;

        // The frames must also be as far apart in time as in number: a dropout or a
        // stopped and restarted tape that happens to carry on the count is a new start.
        if (advance != 0 && slope > 0.0)
        {
            const double expected = advance * slope;
            if (std::abs ((double) (endSample - lastEnd) - expected) > 0.25 * slope)
                advance = 0;
        }
    }

    if (advance == 0)
    {
        head = 0;
        count = 0;
        lastIndex = 0;
    }
    else
    {
        lastIndex += advance;
    }

    ends[(size_t) head] = endSample;
    indices[(size_t) head] = lastIndex;
    head = (head + 1) % ringSize;
    if (count < ringSize)
        ++count;

    last = frame;
    reverse = isReverse;
    lastEnd = endSample;
    fit (nominalLength);
}

void MtcTimeline::fit (double nominalLength) noexcept
{
    // Relative to the last frame, so the sums stay small whatever the running count.
    double sx = 0.0, sy = 0.0;
    for (int i = 0; i < count; ++i)
    {
        sx += (double) (indices[(size_t) i] - lastIndex);
        sy += (double) (ends[(size_t) i] - lastEnd);
    }
    const double mx = sx / count, my = sy / count;

    double sxx = 0.0, sxy = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double dx = (double) (indices[(size_t) i] - lastIndex) - mx;
        const double dy = (double) (ends[(size_t) i] - lastEnd) - my;
        sxx += dx * dx;
        sxy += dx * dy;
    }

    const bool trustSlope = sxx > 0.0 && (count >= minFitFrames || nominalLength <= 0.0);
    double s = trustSlope ? sxy / sxx : nominalLength;
    if (! (s > 0.0))
        s = nominalLength > 0.0 ? nominalLength : slope;
    if (! (s > 0.0))
        s = 0.0;

    slope = s;
    intercept = my - s * mx;
}
