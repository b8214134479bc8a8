#include "DeviceClockTracker.h"

#include <cmath>

namespace KelStandalone
{
void DeviceClockTracker::reset (double sampleRate) noexcept
{
    maxGapSamples = (int64_t) std::llround (maxGapSeconds * (sampleRate > 0.0 ? sampleRate : 48000.0));
    previousNumSamples = 0;
    haveFrameTime = false;
    haveXRunCount = false;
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
    previousNumSamples = numSamples;

    return lost > 0 && lost < maxGapSamples ? lost : 0;
}
}   // namespace KelStandalone
