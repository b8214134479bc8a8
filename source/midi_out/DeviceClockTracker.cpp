#include "DeviceClockTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KelStandalone
{
namespace
{
constexpr double noLine = std::numeric_limits<double>::infinity();
}

void DeviceClockTracker::reset (double rate) noexcept
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    maxGapSamples = (int64_t) std::llround (maxGapSeconds * sampleRate);
    lineWindowSamples = std::max<int64_t> (1, (int64_t) std::llround (lineWindowSeconds * sampleRate));
    judgeLimit = std::max<int64_t> (1, (int64_t) std::llround (judgeSeconds * sampleRate));
    previousNumSamples = 0;
    haveFrameTime = false;
    haveXRunCount = false;
    outstanding = 0;
    sinceAdvance = 0;
    haveOrigin = false;
    countedSamples = 0;
    lineMin[0] = lineMin[1] = noLine;
    inLineWindow = 0;
    judging = false;
}

int64_t DeviceClockTracker::lostBefore (int numSamples, int xrunCount, std::optional<uint32_t> cycleFrameTime, int64_t callbackNs) noexcept
{
    if (! haveOrigin)
    {
        haveOrigin = true;
        originNs = callbackNs;
    }

    const double lateness = (double) (callbackNs - originNs) * sampleRate * 1.0e-9 - (double) (countedSamples + numSamples);
    const int previousBlock = previousNumSamples;
    previousNumSamples = numSamples;

    int64_t lost = 0;
    if (cycleFrameTime.has_value())
    {
        judging = false;
        lost = fromFrameClock (*cycleFrameTime, numSamples, previousBlock);
        // A cycle lost delays this callback by as much; a late reading of the clock does not.
        if (lost > 0)
            seenInCallbacks = lateness - previousLateness >= 0.5 * (double) lost;
    }
    else
    {
        haveFrameTime = false;

        // The xrun count is followed even while the frame clock is read, so a switch to
        // the count does not take the xruns the frame clock saw for new ones.
        const bool newXrun = haveXRunCount && xrunCount > previousXRunCount;
        lost = judgeXruns (newXrun, numSamples, lateness);
    }

    haveXRunCount = xrunCount >= 0;
    previousXRunCount = xrunCount;

    // What follows is measured on the count with this loss in it.
    countedSamples += lost + numSamples;
    previousLateness = lateness - (double) lost;
    if (! judging)
        noteLine (previousLateness, numSamples);

    return lost;
}

int64_t DeviceClockTracker::fromFrameClock (uint32_t frameTime, int numSamples, int previousBlock) noexcept
{
    // The signed difference of two readings unwraps the 32-bit counter; a clock that
    // ran back gives a negative one.
    int64_t lost = 0;
    if (haveFrameTime)
        lost = (int64_t) (int32_t) (frameTime - previousFrameTime) - previousBlock;

    haveFrameTime = true;
    previousFrameTime = frameTime;

    // A callback that ran late can read the next cycle's frame time: it looks like a
    // lost cycle, and the callback after it, on time again, sees the clock move on by
    // less than a block. That one takes back what the late reading added, so the
    // count never stays a cycle ahead of the input. A loss stays open for that for a
    // second; a clock that ran back further is not such a reading and counts nothing.
    sinceAdvance += numSamples;
    if (sinceAdvance > maxGapSamples / 10)
        outstanding = 0;

    if (lost < 0 && lost >= -(int64_t) previousBlock && outstanding > 0)
    {
        const int64_t takenBack = std::max (lost, -outstanding);
        outstanding += takenBack;
        return takenBack;
    }

    if (lost > 0 && lost < maxGapSamples)
    {
        heardAfter = 0;
        outstanding = lost;
        sinceAdvance = 0;
        return lost;
    }
    return 0;
}

int64_t DeviceClockTracker::judgeXruns (bool newXrun, int numSamples, double lateness) noexcept
{
    if (newXrun)
    {
        // A further xrun while one is judged keeps the line from before the first,
        // and waits afresh: only what comes after it shows what it cost.
        if (! judging)
            judgeLine = std::min (lineMin[0], lineMin[1]);
        judging = judgeLine != noLine;
        judgeMin = noLine;
        judgePaced = 0;
        judged = 0;
        judgedCallbacks = 0;
    }

    if (! judging)
        return 0;

    judged += numSamples;
    ++judgedCallbacks;

    // Back on the line: every sample of input arrived, the output alone underran (or
    // the xrun cost less than half a block).
    if (lateness - judgeLine < 0.5 * numSamples)
    {
        judging = false;
        return 0;
    }

    // The xrun's own callback says nothing of the loss: after a capture overrun JUCE
    // hands on the failed read at once, before the capture has started again.
    if (newXrun)
        return 0;

    // Callbacks catching up on buffered input follow each other by less than their
    // blocks' length; callbacks waiting for input come at its pace.
    judgeMin = std::min (judgeMin, lateness);
    if (std::abs (lateness - previousLateness) <= 0.25 * numSamples)
        ++judgePaced;
    else
        judgePaced = 0;

    if (judgePaced < 2 && (judged < judgeLimit || judgedCallbacks < minJudgedCallbacks))
        return 0;

    judging = false;
    const auto lost = (int64_t) std::llround (judgeMin - judgeLine);
    heardAfter = judged;
    seenInCallbacks = true;
    return lost < maxGapSamples ? lost : 0;
}

void DeviceClockTracker::noteLine (double lateness, int numSamples) noexcept
{
    // The earliest callbacks of the last one to two windows: wake-up delays only ever
    // make a callback later, and the windows let the line follow the drift between the
    // device's clock and the monotonic one.
    lineMin[1] = std::min (lineMin[1], lateness);
    inLineWindow += numSamples;
    if (inLineWindow >= lineWindowSamples)
    {
        lineMin[0] = lineMin[1];
        lineMin[1] = noLine;
        inLineWindow = 0;
    }
}
}   // namespace KelStandalone
