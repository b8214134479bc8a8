#pragma once

// Frame arithmetic shared by the widgets that show one picture of a film strip.

#include <juce_core/juce_core.h>

#include <cmath>

// (frames - 1) x value, truncated; values far outside the strip (or NaN) must not
// overflow the conversion to int. The caller limits the result to the strip.
inline int filmStripFrame (int numFrames, float value)
{
    const auto f = (double) (numFrames - 1) * (double) value;
    if (! std::isfinite (f))
        return f > 0 ? 1 << 30 : (f < 0 ? -(1 << 30) : 0);
    return (int) juce::jlimit (-1.0e9, 1.0e9, f);
}
