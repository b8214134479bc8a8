#pragma once

// How much input the audio device lost between two of its callbacks (an xrun, a
// cycle the server skipped while the app was late), so the processor's sample clock
// can go on counting the device's samples rather than the ones it was handed.
//
// Where the device has a frame clock (JACK: the frame time at the start of each
// cycle, a 32-bit counter that wraps after about a day), the loss is the frames that
// passed since the previous cycle began, less that cycle's length. Elsewhere it is
// each new xrun the device counted, taken as one lost block. A reading that cannot be
// a loss (the clock stands still or runs back, as when the server restarts, or a gap
// of maxGapSeconds or more) counts nothing, and the tracking goes on from there.
//
// Audio thread only, after reset (made while the device is stopped).

#include <cstdint>
#include <optional>

namespace KelStandalone
{
class DeviceClockTracker
{
public:
    static constexpr double maxGapSeconds = 10.0;

    // The device is starting at this rate: the next callback begins the tracking afresh.
    void reset (double sampleRate) noexcept;

    // Once per device callback, before its block is processed: the samples of input lost
    // since the previous callback; negative (never more than the last loss) when a
    // reading turned out to have been a cycle ahead. numSamples is this callback's block; xrunCount the
    // device's running count of xruns (negative when it keeps none); cycleFrameTime the
    // frame clock at the start of this cycle, when the device has one.
    int64_t lostBefore (int numSamples, int xrunCount, std::optional<uint32_t> cycleFrameTime) noexcept;

private:
    int64_t maxGapSamples = 480000;
    int previousNumSamples = 0;
    bool haveFrameTime = false;
    uint32_t previousFrameTime = 0;
    bool haveXRunCount = false;
    int previousXRunCount = 0;
    int64_t outstanding = 0;    // the last loss, as far as a later reading may take it back
    int64_t sinceAdvance = 0;
};
}   // namespace KelStandalone
