// The input an audio device lost between callbacks: from JACK's frame clock (steady
// cycles, lost cycles, a period change, the 32-bit counter wrapping, a server restart
// and leaps too long to be a loss) and from a device's xrun count, and switching
// between the two.

#include "shell/DeviceClockTracker.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using KelStandalone::DeviceClockTracker;

namespace
{
constexpr auto none = std::nullopt;

struct Reading
{
    int numSamples;
    int xruns;
    std::optional<uint32_t> frame;
    int64_t lost;   // expected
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
    tracker.reset (48000.0);

    const auto& readings = GetParam().readings;
    for (size_t i = 0; i < readings.size(); ++i)
    {
        const auto& r = readings[i];
        EXPECT_EQ (tracker.lostBefore (r.numSamples, r.xruns, r.frame), r.lost) << "callback " << i;
    }
}

// 48 kHz: ten seconds are 480000 samples.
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
    TrackerCase { "xrunCount", { { 512, 0, none, 0 }, { 512, 0, none, 0 }, { 512, 1, none, 512 }, { 512, 1, none, 0 }, { 512, 3, none, 1024 } } },
    TrackerCase { "xrunsCountInTheCurrentBlockSize", { { 512, 0, none, 0 }, { 128, 2, none, 256 } } },
    TrackerCase { "firstXrunCountIsTheStart", { { 256, 5, none, 0 }, { 256, 5, none, 0 }, { 256, 6, none, 256 } } },
    TrackerCase { "noXrunCount", { { 256, -1, none, 0 }, { 256, -1, none, 0 }, { 256, 0, none, 0 }, { 256, 1, none, 256 } } },
    TrackerCase { "xrunCountRunningBack", { { 256, 7, none, 0 }, { 256, 2, none, 0 }, { 256, 3, none, 256 } } },
    TrackerCase { "fromFrameClockToXrunCount", { { 256, 0, 1000u, 0 }, { 256, 2, 1768u, 512 }, { 256, 2, none, 0 }, { 256, 3, none, 256 } } },
    TrackerCase { "fromXrunCountToFrameClock", { { 256, 0, none, 0 }, { 256, 0, 9000u, 0 }, { 256, 0, 9256u, 0 }, { 256, 0, 9768u, 256 } } },
    TrackerCase { "frameClockGoneAndBack", { { 256, 0, 1000u, 0 }, { 256, 0, none, 0 }, { 256, 0, 4000u, 0 }, { 256, 0, 4256u, 0 } } }),
    testsupport::CaseName());
// clang-format on

TEST (DeviceClockTrackerReset, StartsAfresh)
{
    DeviceClockTracker tracker;
    tracker.reset (48000.0);
    tracker.lostBefore (256, 0, 1000u);
    tracker.lostBefore (256, 4, none);

    // The device restarts: what it did before says nothing about the next callback.
    tracker.reset (44100.0);
    EXPECT_EQ (tracker.lostBefore (256, 0, 5000u), 0);
    EXPECT_EQ (tracker.lostBefore (256, 0, 5256u), 0);
    EXPECT_EQ (tracker.lostBefore (256, 0, 5256u + 256 + 441000), 0);   // ten seconds at the new rate
}
}   // namespace
