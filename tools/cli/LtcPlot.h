#pragma once

// Draws an LtcCheck::Report as one picture, headless, with JUCE's graphics: the level of
// the decoded frames over time (min-max per column), dropouts shaded, breaks marked and
// labelled, the speed frame by frame below (with the wow and flutter figure above), a time axis in seconds with the
// timecode read at each tick.

#include "LtcCheck.h"

#include <juce_graphics/juce_graphics.h>

namespace LtcPlot
{
constexpr int width = 1600;
constexpr int height = 560;

// Where things go, so tests can look at the right pixels.
struct Layout
{
    juce::Rectangle<int> level;   // level panel, -60..+6 dBFS
    juce::Rectangle<int> speed;   // speed panel
    double durationSeconds = 0.0;

    int xForSeconds (double seconds) const;
};

Layout layoutFor (const LtcCheck::Report&);

const juce::Colour background { 0xff14171c };
const juce::Colour levelColour { 0xff4fc3f7 };
const juce::Colour dropoutColour { 0xffc62828 };
const juce::Colour breakColour { 0xffffb300 };
const juce::Colour speedColour { 0xff9ccc65 };

juce::Image draw (const LtcCheck::Report&, const juce::String& title);

// Writes the picture as PNG; false when the file cannot be written.
bool writePng (const juce::Image&, const juce::File&);
}
