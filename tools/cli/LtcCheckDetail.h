#pragma once

// What the parts of the LTC check share: the sizes of its histograms and speed
// analysis, and a few small helpers.

#include <cstdint>
#include <cstdio>
#include <string>

namespace LtcCheck::detail
{
constexpr double histogramFloor = -120.0;   // dBFS
constexpr double histogramStep = 0.05;
constexpr int histogramBins = 3000;   // up to +30 dBFS
constexpr double snrFloor = -20.0, snrStep = 0.5;
constexpr int snrBins = 200;             // up to 80 dB
constexpr size_t maxEarlyFrames = 120;   // enough to see one wrap of the frame number
constexpr int minPairsPerWindow = 5;

// Frame-by-frame speed is analysed in stretches of consecutive frames: at most this many
// (a power of two, some ten seconds of code) and at least the shorter number.
constexpr int stretchLength = 256;
constexpr int minStretchLength = 64;
// The band of wow and flutter measured. Below it: drift. Above it, a frame's length read to
// the sample carries patterns of its own (29.97 fps code at 48 kHz: 1601 or 1602 samples
// in a cycle of five frames, 6 Hz).
constexpr double wowLowestHz = 0.25, wowHighestHz = 5.0;
constexpr double pi = 3.14159265358979323846;

inline int64_t floorMod (int64_t a, int64_t m)
{
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

inline std::string hex32 (uint32_t value)
{
    char text[16];
    std::snprintf (text, sizeof (text), "%08X", (unsigned) value);
    return text;
}
}   // namespace LtcCheck::detail
