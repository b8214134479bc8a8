#include "MtcTimeline.h"

#include <algorithm>
#include <cmath>

namespace FrameCount
{
namespace
{
// Drop-frame numbering skips labels 00 and 01 at the start of every minute that is
// not a multiple of ten: 17 982 frames in ten minutes, 1 798 in each such minute.
constexpr int64_t dropFramesPerTenMinutes = 17982;
constexpr int64_t dropFramesPerMinute = 1798;

int64_t wrap (int64_t label, int64_t day) noexcept
{
    label %= day;
    return label < 0 ? label + day : label;
}
} // namespace

int64_t framesPerDay (int fps, bool dropFrame) noexcept
{
    return dropFrame ? 144 * dropFramesPerTenMinutes : (int64_t) fps * 86400;
}

int64_t labelOf (const Timecode& t, int fps, bool dropFrame) noexcept
{
    if (dropFrame)
        fps = 30;
    if (fps < 1 || t.hours < 0 || t.hours > 23 || t.minutes < 0 || t.minutes > 59 || t.seconds < 0 || t.seconds > 59
        || t.frames < 0 || t.frames >= fps)
        return -1;

    const int64_t totalMinutes = t.hours * 60 + t.minutes;
    int64_t label = (totalMinutes * 60 + t.seconds) * fps + t.frames;
    if (dropFrame)
    {
        if (t.seconds == 0 && t.frames < 2 && t.minutes % 10 != 0)
            return -1;
        label -= 2 * (totalMinutes - totalMinutes / 10);
    }
    return label;
}

Timecode timecodeOf (int64_t label, int fps, bool dropFrame) noexcept
{
    if (dropFrame)
        fps = 30;
    if (fps < 1)
        fps = 30;
    label = wrap (label, framesPerDay (fps, dropFrame));

    if (dropFrame)
    {
        const int64_t tens = label / dropFramesPerTenMinutes;
        const int64_t rest = label % dropFramesPerTenMinutes;
        label += 18 * tens + (rest > 1 ? 2 * ((rest - 2) / dropFramesPerMinute) : 0);
    }

    Timecode t;
    t.frames = (int) (label % fps);
    t.seconds = (int) (label / fps % 60);
    t.minutes = (int) (label / (fps * 60) % 60);
    t.hours = (int) (label / (fps * 3600) % 24);
    t.dropFrame = dropFrame;
    return t;
}

int64_t distance (int64_t from, int64_t to, int fps, bool dropFrame) noexcept
{
    const int64_t day = framesPerDay (fps, dropFrame);
    int64_t d = wrap (to - from, day);
    if (d > day / 2)
        d -= day;
    return d;
}
} // namespace FrameCount

void MtcTimeline::reset() noexcept
{
    heldLength = 0.0;
    head = 0;
    count = 0;
    slope = 0.0;
    intercept = 0.0;
}

void MtcTimeline::start (int64_t label, int64_t endSample, int direction, int fps, bool dropFrame, double nominalLength) noexcept
{
    countFps = dropFrame ? 30 : fps;
    drop = dropFrame;
    dir = direction < 0 ? -1 : 1;
    head = 0;
    count = 0;
    lastIndex = 0;
    slope = 0.0;
    heldLength = 0.0;
    add (label, endSample, 0, true, nominalLength);
}

void MtcTimeline::add (int64_t label, int64_t endSample, int advance, bool keepLine, double nominalLength, double restartLength) noexcept
{
    lastIndex += advance;
    if (! keepLine)
    {
        head = 0;
        count = 0;
        if (restartLength > 0.0)
            heldLength = restartLength;
        else if (slope > 0.0)
            heldLength = slope;
    }

    ends[(size_t) head] = endSample;
    indices[(size_t) head] = lastIndex;
    head = (head + 1) % ringSize;
    if (count < ringSize)
        ++count;

    last = label;
    lastEnd = endSample;
    // A restarted ring keeps the length it had measured until it can measure again.
    fit (heldLength > 0.0 ? heldLength : nominalLength);
}

void MtcTimeline::moveBack (int64_t from, int64_t samples, double nominalLength) noexcept
{
    if (count == 0 || lastEnd < from)
        return;
    for (int i = 0; i < count; ++i)
    {
        auto& end = ends[(size_t) ((head + ringSize - 1 - i) % ringSize)];
        if (end >= from)
            end -= samples;
    }
    lastEnd -= samples;
    fit (heldLength > 0.0 ? heldLength : nominalLength);
}

double MtcTimeline::recentFrameLength (int span) const noexcept
{
    const int back = std::min (span, count - 1);
    if (count < minFitFrames || back < 1)
        return slope;
    const auto lastSlot = (size_t) ((head + ringSize - 1) % ringSize);
    const auto backSlot = (size_t) ((head + ringSize - 1 - back) % ringSize);
    const auto frames = (double) (indices[lastSlot] - indices[backSlot]);
    return frames > 0.0 ? (double) (ends[lastSlot] - ends[backSlot]) / frames : slope;
}

double MtcTimeline::recentFrameStart (int64_t k, int span) const noexcept
{
    const int n = std::min (span, count);
    // Least squares of a parabola through the last n frames: follows a speed that
    // changes (wow) without the lag of a straight line, and averages the decoder's
    // sample-sized errors of single frames.
    double c[3] {};
    if (count < minFitFrames || n < 3 || ! fitThrough (0, n, 2, c))
        return frameStart (k);
    const double x = (double) (k - 1);
    return (double) lastEnd + c[0] + c[1] * x + c[2] * x * x + 1.0;
}

bool MtcTimeline::predictionErrors (int ahead, int span, double& lineError, double& curveError) const noexcept
{
    const int older = count - ahead;
    if (ahead < 1 || older < std::max (span, minFitFrames))
        return false;
    // The newest frame is at 0 on both counts: a fit's constant term is its error there.
    double line[3] {}, curve[3] {};
    if (! fitThrough (ahead, older, 1, line) || ! fitThrough (ahead, std::min (span, older), 2, curve))
        return false;
    lineError = line[0];
    curveError = curve[0];
    return true;
}

bool MtcTimeline::fitThrough (int skip, int n, int degree, double (&coefficients)[3]) const noexcept
{
    if (skip < 0 || n <= degree || skip + n > count || degree < 1 || degree > 2)
        return false;
    // Normal equations of end = a + b x (+ c x^2), x counted from the last frame.
    double s[5] = {}, t[3] = {};
    for (int i = skip; i < skip + n; ++i)
    {
        const auto slot = (size_t) ((head + ringSize - 1 - i) % ringSize);
        const double xi = (double) (indices[slot] - lastIndex);
        const double yi = (double) (ends[slot] - lastEnd);
        double p = 1.0;
        for (int j = 0; j < 5; ++j, p *= xi)
        {
            s[j] += p;
            if (j < 3)
                t[j] += p * yi;
        }
    }
    if (degree == 1)
    {
        const double d = s[0] * s[2] - s[1] * s[1];
        if (std::abs (d) < 1e-9)
            return false;
        coefficients[1] = (s[0] * t[1] - s[1] * t[0]) / d;
        coefficients[0] = (t[0] - coefficients[1] * s[1]) / s[0];
        coefficients[2] = 0.0;
        return true;
    }
    // Solved by Cramer's rule.
    const double m[3][3] = { { s[0], s[1], s[2] }, { s[1], s[2], s[3] }, { s[2], s[3], s[4] } };
    auto det = [] (const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
               + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det (m);
    if (std::abs (d) < 1e-9)
        return false;
    for (int c = 0; c < 3; ++c)
    {
        double mc[3][3];
        for (int r = 0; r < 3; ++r)
            for (int q = 0; q < 3; ++q)
                mc[r][q] = q == c ? t[r] : m[r][q];
        coefficients[c] = det (mc) / d;
    }
    return true;
}

double MtcTimeline::framesAfterLast (int64_t endSample) const noexcept
{
    return slope > 0.0 ? ((double) (endSample - lastEnd) - intercept) / slope : 0.0;
}

int64_t MtcTimeline::labelAfter (int64_t k) const noexcept
{
    const int64_t day = FrameCount::framesPerDay (countFps, drop);
    int64_t label = (last + dir * k) % day;
    return label < 0 ? label + day : label;
}

Timecode MtcTimeline::timecodeAfter (int64_t k) const noexcept
{
    return FrameCount::timecodeOf (labelAfter (k), countFps, drop);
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

    // A short ring measures the length roughly: code at its nominal speed goes on with
    // the exact nominal length; code clearly off speed (varispeed) with the measured one.
    bool trustSlope = sxx > 0.0 && (count >= minFitFrames || nominalLength <= 0.0);
    if (! trustSlope && sxx > 0.0 && std::abs (sxy / sxx / nominalLength - 1.0) > shortRingTolerance)
        trustSlope = true;
    double s = trustSlope ? sxy / sxx : nominalLength;
    if (! (s > 0.0))
        s = nominalLength > 0.0 ? nominalLength : slope;
    if (! (s > 0.0))
        s = 0.0;

    slope = s;
    if (trustSlope && count >= minFitFrames)
        heldLength = 0.0;
    // With the nominal length the line goes through the last frame itself.
    intercept = trustSlope ? my - s * mx : 0.0;
}
