#include "DeviceClockTracker.h"

#include <algorithm>
#include <cmath>

namespace KelStandalone
{
void DeviceClockTracker::reset (double sampleRate) noexcept
{
    maxGapSamples = (int64_t) std::llround (maxGapSeconds * (sampleRate > 0.0 ? sampleRate : 48000.0));
    previousNumSamples = 0;
    haveFrameTime = false;
    haveXRunCount = false;
    outstanding = 0;
    sinceAdvance = 0;
}

int64_t DeviceClockTracker::lostBefore (int numSamples, int xrunCount, std::optional<uint32_t> cycleFrameTime) noexcept
{
    int64_t lost = 0;

    if (cycleFrameTime.has_value())
    {
        // The signed difference of two readings unwraps the 32-bit counter; a clock
        // that ran back gives a negative one.
        if (haveFrameTime)
            lost = (int64_t) (int32_t) (*cycleFrameTime - previousFrameTime) - previousNumSamples;

        haveFrameTime = true;
        previousFrameTime = *cycleFrameTime;
    }
    else
    {
        haveFrameTime = false;

        // The xrun count is followed even while the frame clock is read, so a switch to
        // the count does not take the xruns the frame clock saw for new ones.
        if (haveXRunCount && xrunCount > previousXRunCount)
            lost = (int64_t) (xrunCount - previousXRunCount) * numSamples;
    }

    haveXRunCount = xrunCount >= 0;
    previousXRunCount = xrunCount;
    const int previousBlock = previousNumSamples;
    previousNumSamples = numSamples;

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
        outstanding = lost;
        sinceAdvance = 0;
        return lost;
    }
    return 0;
}
}   // namespace KelStandalone
