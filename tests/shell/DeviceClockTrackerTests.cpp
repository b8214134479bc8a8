// The input an audio device lost between callbacks: from JACK's frame clock (steady
// cycles, lost cycles, a period change, the 32-bit counter wrapping, a server restart
// and leaps too long to be a loss), from a device's xrun count judged by the
// callbacks' instants, and switching between the two. Then JUCE's ALSA device, as
// its code and ALSA behave, stalled in various ways: the count must end up on the
// device's own sample clock.

#include "midi_out/DeviceClockTracker.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

using KelStandalone::DeviceClockTracker;

namespace
{
constexpr auto none = std::nullopt;
constexpr double rate = 48000.0;

int64_t nanosAt (double samples) { return (int64_t) std::llround (samples * 1.0e9 / rate); }

struct Reading
{
    int numSamples;
    int xruns;
    std::optional<uint32_t> frame;
    int64_t lost;      // expected
    int64_t at = -1;   // the callback's instant in sample periods; -1: at the device's pace
};

struct TrackerCase
{
    const char* name;
    std::vector<Reading> readings;
};

void PrintTo (const TrackerCase& c, std::ostream* os) { *os << c.name; }

class DeviceClockTracking : public ::testing::TestWithParam<TrackerCase>
{};

TEST_P (DeviceClockTracking, CountsTheInputLostBeforeEachCallback)
{
    DeviceClockTracker tracker;
    tracker.reset (rate);

    // A reading that gives no instant comes at the device's pace: as far after the one
    // before as the frame clock moved, or else a block after it.
    const auto& readings = GetParam().readings;
    int64_t instant = 0;
    for (size_t i = 0; i < readings.size(); ++i)
    {
        const auto& r = readings[i];
        if (r.at >= 0)
            instant = r.at;
        else if (i > 0 && r.frame.has_value() && readings[i - 1].frame.has_value())
            instant += (int32_t) (*r.frame - *readings[i - 1].frame);
        else
            instant += r.numSamples;

        EXPECT_EQ (tracker.lostBefore (r.numSamples, r.xruns, r.frame, nanosAt ((double) instant)), r.lost) << "callback " << i;
    }
}

// 48 kHz: ten seconds are 480000 samples. Where the instants matter, the block of a
// callback at its pace ends as it begins: a callback at 2048 after blocks of 512 that
// began at 512 hands over the block that ended at 2048.
// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, DeviceClockTracking, ::testing::Values (
    TrackerCase { "steadyCycles", { { 256, 0, 1000u, 0 }, { 256, 0, 1256u, 0 }, { 256, 0, 1512u, 0 }, { 256, 0, 1768u, 0 } } },
    TrackerCase { "oneLostCycle", { { 256, 0, 1000u, 0 }, { 256, 0, 1256u, 0 }, { 256, 0, 1768u, 256 }, { 256, 0, 2024u, 0 } } },
    TrackerCase { "twoLostCycles", { { 256, 0, 1000u, 0 }, { 256, 0, 1256u, 0 }, { 256, 0, 2024u, 512 } } },
    TrackerCase { "xrunsAreLeftToTheFrameClock", { { 256, 0, 1000u, 0 }, { 256, 1, 1256u, 0 }, { 256, 3, 1768u, 256 } } },
    TrackerCase { "periodChange", { { 256, 0, 1000u, 0 }, { 512, 0, 1256u, 0 }, { 512, 0, 1768u, 0 }, { 128, 0, 2280u, 0 }, { 128, 0, 2664u, 256 } } },
    TrackerCase { "counterWrapsSteadily", { { 256, 0, 0xfffffe00u, 0 }, { 256, 0, 0xffffff00u, 0 }, { 256, 0, 0u, 0 }, { 256, 0, 256u, 0 } } },
    TrackerCase { "cycleLostAcrossTheWrap", { { 256, 0, 0xfffffe00u, 0 }, { 256, 0, 0xffffff00u, 0 }, { 256, 0, 256u, 256 } } },
    TrackerCase { "serverRestartRunsBack", { { 256, 0, 5000000u, 0 }, { 256, 0, 5000256u, 0 }, { 256, 0, 0u, 0 }, { 256, 0, 256u, 0 }, { 256, 0, 768u, 256 } } },
    // A late callback reads the next cycle's frame time; the one after, on time, gives it back.
    TrackerCase { "lateReadingTakenBack", { { 256, 0, 1000u, 0 }, { 256, 0, 1256u, 0 }, { 256, 0, 1768u, 256 }, { 256, 0, 1768u, -256 }, { 256, 0, 2024u, 0 } } },
    TrackerCase { "lateReadingTakenBackInPart", { { 256, 0, 1000u, 0 }, { 256, 0, 1512u, 256 }, { 256, 0, 1640u, -128 }, { 256, 0, 1640u, -128 }, { 256, 0, 1640u, 0 } } },
    TrackerCase { "clockRunningBackAfterALossTakesNothing", { { 256, 0, 1000u, 0 }, { 256, 0, 1512u, 256 }, { 256, 0, 900u, 0 }, { 256, 0, 1156u, 0 } } },
    TrackerCase { "sameFrameTwice", { { 256, 0, 1000u, 0 }, { 256, 0, 1000u, 0 }, { 256, 0, 1256u, 0 } } },
    TrackerCase { "gapJustUnderTenSeconds", { { 256, 0, 1000u, 0 }, { 256, 0, 1000u + 256 + 479999, 479999 } } },
    TrackerCase { "gapOfTenSecondsIsNoLoss", { { 256, 0, 1000u, 0 }, { 256, 0, 1000u + 256 + 480000, 0 }, { 256, 0, 1000u + 1024 + 480000, 512 } } },
    // An xrun with a block of input missing: the callbacks stay a block late; the loss
    // counts once two of them have come at the device's pace.
    TrackerCase { "xrunWithInputMissing", { { 512, 0, none, 0, 512 }, { 512, 0, none, 0 }, { 512, 1, none, 0, 2048 }, { 512, 1, none, 0 }, { 512, 1, none, 512 }, { 512, 1, none, 0 } } },
    // Only the output underran: the callbacks are on time, nothing was lost.
    TrackerCase { "xrunWithNothingMissing", { { 512, 0, none, 0 }, { 512, 0, none, 0 }, { 512, 1, none, 0 }, { 512, 1, none, 0 }, { 512, 1, none, 0 }, { 512, 3, none, 0 } } },
    // A late callback, then two catching up on buffered input: all the input is there.
    TrackerCase { "xrunAfterALateCallbackThatCaughtUp", { { 256, 0, none, 0, 256 }, { 256, 0, none, 0 }, { 256, 0, none, 0, 1400 }, { 256, 1, none, 0, 1410 }, { 256, 1, none, 0, 1420 }, { 256, 1, none, 0, 1536 } } },
    // Less than half a block late is no loss.
    TrackerCase { "xrunCostingLessThanHalfABlock", { { 256, 0, none, 0 }, { 256, 0, none, 0 }, { 256, 1, none, 0, 768 + 127 }, { 256, 1, none, 0 }, { 256, 1, none, 0 } } },
    TrackerCase { "lossMeasuredInTheNewBlockSize", { { 512, 0, none, 0, 512 }, { 128, 2, none, 0, 512 + 128 + 300 }, { 128, 2, none, 0 }, { 128, 2, none, 300 } } },
    // The count at the start is no xrun, even with the callback after it late.
    TrackerCase { "firstXrunCountIsTheStart", { { 256, 5, none, 0, 5000 }, { 256, 5, none, 0, 5512 }, { 256, 5, none, 0 }, { 256, 5, none, 0 } } },
    // Without a count the instants alone never move the clock.
    TrackerCase { "noXrunCount", { { 256, -1, none, 0 }, { 256, -1, none, 0, 2000 }, { 256, -1, none, 0 }, { 256, -1, none, 0 }, { 256, 0, none, 0 }, { 256, 0, none, 0 } } },
    TrackerCase { "xrunCountRunningBack", { { 256, 7, none, 0 }, { 256, 2, none, 0 }, { 256, 2, none, 0 }, { 256, 3, none, 0, 1280 }, { 256, 3, none, 0 }, { 256, 3, none, 256 } } },
    // A second xrun while the first is judged: the wait starts again.
    TrackerCase { "furtherXrunWhileJudging", { { 256, 0, none, 0, 256 }, { 256, 0, none, 0 }, { 256, 1, none, 0, 1024 }, { 256, 1, none, 0 }, { 256, 2, none, 0, 2048 }, { 256, 2, none, 0 }, { 256, 2, none, 768 }, { 256, 2, none, 0 } } },
    TrackerCase { "fromFrameClockToXrunCount", { { 256, 0, 1000u, 0 }, { 256, 2, 1768u, 512 }, { 256, 2, none, 0 }, { 256, 3, none, 0, 1792 }, { 256, 3, none, 0 }, { 256, 3, none, 256 } } },
    TrackerCase { "fromXrunCountToFrameClock", { { 256, 0, none, 0 }, { 256, 0, 9000u, 0 }, { 256, 0, 9256u, 0 }, { 256, 0, 9768u, 256 } } },
    TrackerCase { "frameClockGoneAndBack", { { 256, 0, 1000u, 0 }, { 256, 0, none, 0 }, { 256, 0, 4000u, 0 }, { 256, 0, 4256u, 0 } } }),
    testsupport::CaseName());
// clang-format on

//==============================================================================
// JUCE 7's ALSA device, duplex, as its audio thread runs (ALSAThread::run): a blocking
// read of one block from the capture stream, the callback, then the write to the
// playback stream. A read that finds the capture overrun (the app more than the
// capture buffer behind) fails with EPIPE: JUCE counts an overrun, snd_pcm_recover
// prepares the stream (the buffered input is dropped) and the failed read is handed
// to the callback at once as a block of nothing; the next read starts the capture
// again and waits for its first period. A write after the output ran dry fails with
// EPIPE too and counts an underrun, with the input untouched. getXRunCount is the
// sum of both counts. Time here runs in sample periods of the device's clock; the
// input sample captured at instant t is sample t of the device's clock.
struct Stall
{
    int callback;   // stalls after this callback, before its write
    int samples;
};

struct AlsaCase
{
    const char* name;
    int block;
    int capturePeriods;      // the capture buffer, in blocks
    int outputQueued;        // samples of output queued when a write ends: a longer stall underruns
    bool underrunsCounted;   // the write, not an earlier recovery, meets the underrun
    std::vector<Stall> stalls;
    int wakeJitter;   // a callback begins up to this many samples after its input is there
    bool inputLost;   // false: the clock must never move
};

void PrintTo (const AlsaCase& c, std::ostream* os) { *os << c.name; }

struct AlsaCallback
{
    int xruns;
    double instant;
    std::optional<int64_t> firstSample;   // on the device's clock; none for a failed read
};

std::vector<AlsaCallback> runAlsaDevice (const AlsaCase& c, int numCallbacks)
{
    std::vector<AlsaCallback> callbacks;
    const double processing = c.block / 16.0;
    double now = 0.0, captureStart = 0.0;
    int64_t read = 0;   // samples read since the capture (re)started
    bool capturing = true;
    int overruns = 0, underruns = 0;
    uint32_t noise = 12345;

    for (int k = 0; k < numCallbacks; ++k)
    {
        AlsaCallback cb {};
        if (! capturing)
        {
            captureStart = now;   // snd_pcm_readi starts a prepared capture stream
            read = 0;
            capturing = true;
        }

        if (now - captureStart - (double) read > (double) (c.capturePeriods * c.block))
        {
            ++overruns;
            capturing = false;
        }
        else
        {
            noise = noise * 1664525u + 1013904223u;
            const double jitter = c.wakeJitter > 0 ? (double) ((noise >> 8) % (uint32_t) (c.wakeJitter + 1)) : 0.0;
            now = std::max (now, captureStart + (double) (read + c.block)) + jitter;
            cb.firstSample = (int64_t) std::llround (captureStart) + read;
            read += c.block;
        }
        cb.xruns = overruns + underruns;
        cb.instant = now;
        callbacks.push_back (cb);

        now += processing;
        for (const auto& stall : c.stalls)
        {
            if (stall.callback == k)
            {
                now += stall.samples;
                if (stall.samples > c.outputQueued && c.underrunsCounted)
                    ++underruns;
            }
        }
    }
    return callbacks;
}

class AlsaDeviceClock : public ::testing::TestWithParam<AlsaCase>
{};

TEST_P (AlsaDeviceClock, CountEndsOnTheDevicesClock)
{
    const auto c = GetParam();
    const auto callbacks = runAlsaDevice (c, 400);

    DeviceClockTracker tracker;
    tracker.reset (rate);
    int64_t count = 0;
    int offLine = 0, moves = 0;
    for (size_t k = 0; k < callbacks.size(); ++k)
    {
        const auto& cb = callbacks[k];
        const auto l = tracker.lostBefore (c.block, cb.xruns, none, nanosAt (cb.instant));
        count += l;
        moves += l != 0 ? 1 : 0;

        // Every block of real input sits where the device's clock puts it, but for a
        // few callbacks after a stall, while its loss is judged.
        bool judging = false;
        for (const auto& stall : c.stalls)
            judging = judging || (k > (size_t) stall.callback && k <= (size_t) (stall.callback + c.capturePeriods + 4));
        if (cb.firstSample.has_value() && ! judging && std::abs (count - *cb.firstSample) > c.wakeJitter)
        {
            if (++offLine <= 3)
                ADD_FAILURE() << "callback " << k << ": block counted at " << count << ", captured at " << *cb.firstSample;
        }
        count += c.block;
    }

    EXPECT_EQ (offLine, 0);
    if (! c.inputLost)
    {
        EXPECT_EQ (moves, 0) << "the clock moved with all the input there";
    }
}

// Mostly 256-sample blocks, a capture buffer of four (JUCE asks for four periods) and
// a block of output queued ahead, with stalls after callback 150 (0.8 s of callbacks
// before it). A stall of 2000 samples there loses 1776 samples of input: the capture
// restarts 2000 + 2 * 16 (the stalled callback's processing and the failed read's)
// after the input of callback 151 was due, and the failed read counted for 256.
// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, AlsaDeviceClock, ::testing::Values (
    AlsaCase { "steady", 256, 4, 256, true, {}, 0, false },
    AlsaCase { "stallWithoutXrun", 256, 4, 256, true, { { 150, 200 } }, 0, false },
    AlsaCase { "outputUnderrunOnly", 256, 4, 256, true, { { 150, 700 } }, 0, false },
    AlsaCase { "outputUnderrunNearTheCaptureLimit", 256, 4, 256, true, { { 150, 1000 } }, 0, false },
    AlsaCase { "outputUnderrunWithJitter", 256, 4, 256, true, { { 150, 900 } }, 8, false },
    AlsaCase { "outputUnderrunsInARow", 256, 4, 256, true, { { 150, 700 }, { 151, 300 }, { 153, 500 } }, 0, false },
    AlsaCase { "inputOverrun", 256, 4, 256, true, { { 150, 2000 } }, 0, true },
    AlsaCase { "inputOverrunOnlyCounted", 256, 4, 256, false, { { 150, 2000 } }, 0, true },
    AlsaCase { "inputOverrunWithJitter", 256, 4, 256, true, { { 150, 5000 } }, 8, true },
    AlsaCase { "inputOverrunBigBlocks", 1024, 2, 1024, true, { { 150, 4000 } }, 0, true },
    AlsaCase { "underrunThenOverrun", 256, 4, 256, true, { { 150, 700 }, { 160, 3000 } }, 0, true }),
    testsupport::CaseName());
// clang-format on

// How each loss was heard, for jam sync to choose between waiting to hear the code and
// following it at once: a lost cycle delays its callback as much as the frame clock
// moved; a late reading of the frame clock comes with a callback on time; an xrun
// judged on the instants is heard blocks after the loss.
TEST (DeviceClockTrackerHearing, SaysHowEachLossWasHeard)
{
    struct Row
    {
        const char* name;
        std::vector<Reading> readings;   // the last one reports the loss
        bool seenInCallbacks;
        bool heardLate;
    };
    // clang-format off
    const Row rows[] = {
        { "lostCycle", { { 256, 0, 1000u, 0 }, { 256, 0, 1256u, 0 }, { 256, 0, 1768u, 256 } }, true, false },
        { "lateReading", { { 256, 0, 1000u, 0 }, { 256, 0, 1256u, 0 }, { 256, 0, 1768u, 256, 512 } }, false, false },
        { "xrunJudged", { { 512, 0, none, 0, 512 }, { 512, 0, none, 0 }, { 512, 1, none, 0, 2048 }, { 512, 1, none, 0 }, { 512, 1, none, 512 } }, true, true },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        DeviceClockTracker tracker;
        tracker.reset (rate);
        int64_t instant = 0;
        for (size_t i = 0; i < row.readings.size(); ++i)
        {
            const auto& r = row.readings[i];
            instant = r.at >= 0 ? r.at
                      : i > 0 && r.frame.has_value() && row.readings[i - 1].frame.has_value()
                          ? instant + (int32_t) (*r.frame - *row.readings[i - 1].frame)
                          : instant + r.numSamples;
            ASSERT_EQ (tracker.lostBefore (r.numSamples, r.xruns, r.frame, nanosAt ((double) instant)), r.lost) << "callback " << i;
        }
        EXPECT_EQ (tracker.lossSeenInCallbacks(), row.seenInCallbacks);
        EXPECT_EQ (tracker.lossHeardAfter() > 0, row.heardLate);
    }
}

TEST (DeviceClockTrackerReset, StartsAfresh)
{
    DeviceClockTracker tracker;
    tracker.reset (48000.0);
    tracker.lostBefore (256, 0, 1000u, 0);
    tracker.lostBefore (256, 4, none, nanosAt (5000));

    // The device restarts: what it did before says nothing about the next callback.
    tracker.reset (44100.0);
    EXPECT_EQ (tracker.lostBefore (256, 0, 5000u, nanosAt (6000)), 0);
    EXPECT_EQ (tracker.lostBefore (256, 0, 5256u, nanosAt (6256)), 0);
    EXPECT_EQ (tracker.lostBefore (256, 0, 5256u + 256 + 441000, nanosAt (6256 + 480000)), 0);   // ten seconds at the new rate
}
}   // namespace
