#pragma once

// A sender's clock that stands where the test (or benchmark) sets it.

#include "midi_out/SenderThread.h"

namespace testsupport
{
struct ManualClock : KelStandalone::SenderClock
{
    int64_t now = 0;
    int64_t nowNs() noexcept override { return now; }
};
}   // namespace testsupport
