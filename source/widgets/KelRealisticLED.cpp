/*
 * Draws the lamp from two paths that resized() scales to the width. Fill and glow both follow
 * brightness, which setValue() changes.
 */
#include "KelRealisticLED.h"

KelRealisticLED::KelRealisticLED()
{
    brightness = 0.4f;
    repaint();
}

KelRealisticLED::~KelRealisticLED() = default;

void KelRealisticLED::setValue (float value)
{
    // A value that is not a number (a failed level computation) shows the lowest level.
    brightness = ! (value >= 0.4f) ? 0.4f : (value > 1.0f ? 1.0f : value);
    repaint();
}

int KelRealisticLED::glowRadius() const
{
    // Truncated to whole pixels: a width of 40 gives 4 at brightness 0.4 and 10 at 1.0.
    return (int) (0.25f * (float) getWidth() * brightness);
}

void KelRealisticLED::resized()
{
    const auto w = (float) getWidth();
    ledPath.clear();
    ledPath.addEllipse (0.2f * w, 0.2f * w, 0.6f * w, 0.6f * w);
    highlightPath = ledPath;
    // Scales the lamp circle by 0.4 and shifts it, so the spot spans 0.33 to 0.57 of the width, up
    // and left of the lamp's centre.
    highlightPath.applyTransform (juce::AffineTransform (0.4f, 0.0f, 0.25f * w, 0.0f, 0.4f, 0.25f * w));
}

void KelRealisticLED::paint (juce::Graphics& g)
{
    const auto lit = ledColour.withBrightness (brightness);
    juce::DropShadow (lit, glowRadius(), {}).drawForPath (g, ledPath);
    g.setColour (lit);
    g.fillPath (ledPath);
    juce::DropShadow (lit.brighter (0.75f), 1, {}).drawForPath (g, highlightPath);
    g.setColour (lit.darker (0.9f));
    g.strokePath (ledPath, juce::PathStrokeType (2.0f));
}
