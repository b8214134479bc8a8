// The MTC outputs' wait for a device cycle in progress, with a cycle that hangs.

#include "midi_out/MtcOutputs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace
{
double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
}   // namespace

// A cycle that hangs inside the device callback: detaching the processor gives up on it
// after a second instead of waiting for ever. Once the cycle has ended, attaching and
// detaching wait for nothing again.
TEST (MtcOutputsCycleWait, GivesUpOnAHungCycleAfterASecond)
{
    PluginProjectAudioProcessor processor;
    KelStandalone::MtcOutputs outputs;
    outputs.attach (&processor);

    std::promise<void> inside, release;
    auto released = release.get_future();
    std::thread audio ([&] {
        outputs.beginCycle (256);
        inside.set_value();
        released.wait();
        outputs.endCycle();
    });
    inside.get_future().wait();

    auto start = std::chrono::steady_clock::now();
    outputs.attach (nullptr);
    const double waited = secondsSince (start);
    EXPECT_GE (waited, KelStandalone::MtcOutputs::cycleWaitLimitMs / 1000.0 - 0.05);
    EXPECT_LT (waited, KelStandalone::MtcOutputs::cycleWaitLimitMs / 1000.0 + 0.5);
    EXPECT_TRUE (outputs.hasGivenUpOnACycle());

    release.set_value();
    audio.join();

    start = std::chrono::steady_clock::now();
    outputs.attach (&processor);
    outputs.attach (nullptr);
    EXPECT_LT (secondsSince (start), 0.1);
}
