#pragma once

// How much input the audio device lost between two of its callbacks (an xrun, a
// cycle the server skipped while the app was late), so the processor's sample clock
// can go on counting the device's samples rather than the ones it was handed.
//
// Where the device has a frame clock (JACK: the frame time at the start of each
// cycle, a 32-bit counter that wraps after about a day), the loss is the frames that
// passed since the previous cycle began, less that cycle's length. A reading that
// cannot be a loss (the clock stands still or runs back, as when the server
// restarts, or a gap of maxGapSeconds or more) counts nothing, and the tracking goes
// on from there.
//
// Elsewhere the device's xrun count says when input may have been lost, but not
// whether it was, nor how much: JUCE's ALSA device adds the output's underruns
// (after which the input is all there) to the input's overruns (after which the
// capture restarts, its buffered input dropped, and the failed read is handed on as
// a block of nothing); JUCE's JACK device counts the xruns of the whole server,
// whichever client was late. So a new xrun only opens a judgement, made on the callbacks'
// instants: against the monotonic clock the device delivers its samples at a steady
// pace, the end of each block arriving a little (the latency of waking up) before
// the callback that hands it over. Lost input shows as callbacks that stay later,
// against the samples counted, than the callbacks before the xrun ever were. Once
// the callbacks after the xrun have caught up (two in a row at the device's pace,
// or judgeSeconds after it), the loss is how much later the earliest of them came
// than the earliest callbacks before it; a callback that comes within half a block
// of that line ends the judgement at once with no loss. Without an xrun the instants
// alone never move the clock.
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
    // The callbacks before an xrun that its judgement compares with: the earliest of
    // those within a window of one to two times this.
    static constexpr double lineWindowSeconds = 0.5;
    // The longest an xrun's judgement waits for the callbacks to catch up: this long,
    // and at least this many callbacks (JUCE asks ALSA for four periods of buffer).
    static constexpr double judgeSeconds = 0.25;
    static constexpr int minJudgedCallbacks = 8;

    // The device is starting at this rate: the next callback begins the tracking afresh.
    void reset (double sampleRate) noexcept;

    // Once per device callback, before its block is processed: the samples of input lost
    // since the previous callback; negative (never more than the last loss) when a
    // reading turned out to have been a cycle ahead. numSamples is this callback's
    // block; xrunCount the device's running count of xruns (negative when it keeps
    // none); cycleFrameTime the frame clock at the start of this cycle, when the device
    // has one; callbackNs the instant the callback began on a monotonic clock.
    int64_t lostBefore (int numSamples, int xrunCount, std::optional<uint32_t> cycleFrameTime, int64_t callbackNs) noexcept;
    // For the loss lostBefore returned last: the samples handed over between the loss
    // and its reading (0 from a frame clock; an xrun's judgement takes a few callbacks).
    int64_t lossHeardAfter() const noexcept { return heardAfter; }
    // ... and whether the callbacks' instants show it too (a frame clock read late shows
    // a loss the callback, on time, does not).
    bool lossSeenInCallbacks() const noexcept { return seenInCallbacks; }

private:
    int64_t fromFrameClock (uint32_t frameTime, int numSamples, int previousBlock) noexcept;
    int64_t judgeXruns (bool newXrun, int numSamples, double lateness) noexcept;
    void noteLine (double lateness, int numSamples) noexcept;

    double sampleRate = 48000.0;
    int64_t maxGapSamples = 480000;
    int previousNumSamples = 0;
    bool haveFrameTime = false;
    uint32_t previousFrameTime = 0;
    bool haveXRunCount = false;
    int previousXRunCount = 0;
    int64_t outstanding = 0;   // the last loss, as far as a later reading may take it back
    int64_t sinceAdvance = 0;
    int64_t heardAfter = 0;
    bool seenInCallbacks = true;

    // The callbacks' instants against the samples counted (those handed over and
    // those lost): a callback's lateness is how many sample periods after the end of
    // its block, on that count, it began, measured from the first callback.
    bool haveOrigin = false;
    int64_t originNs = 0;
    int64_t countedSamples = 0;   // up to the start of the current callback's block
    double previousLateness = 0.0;
    double lineMin[2] {};   // the earliest lateness in the previous and current window
    int64_t lineWindowSamples = 24000;
    int64_t inLineWindow = 0;

    // An xrun under judgement.
    bool judging = false;
    double judgeLine = 0.0;   // the line it is judged against
    double judgeMin = 0.0;    // the earliest lateness since the xrun
    int judgePaced = 0;       // callbacks in a row at the device's pace
    int64_t judged = 0;       // samples since the xrun
    int judgedCallbacks = 0;
    int64_t judgeLimit = 12000;
};
}   // namespace KelStandalone
