#include "KelVuMeter2.h"

#include <cmath>

KelVuMeter2::KelVuMeter2 (int)
{
    setSpecs (7, 2, 1);
}

KelVuMeter2::~KelVuMeter2() = default;

void KelVuMeter2::setSpecs (int green, int yellow, int red)
{
    // Each segment is at least a pixel on any screen, so more than maxSegments could
    // not be seen; the counts are cut there (green first, then yellow, then red) so a
    // layout cannot make the meter allocate or paint without end.
    segmentColours.clearQuick();
    auto addSegments = [this] (int count, juce::Colour colour)
    {
        const int room = maxSegments - segmentColours.size();
        for (int i = 0; i < juce::jmin (count, room); ++i)
            segmentColours.add (colour);
    };
    addSegments (green, greenColour());
    addSegments (yellow, yellowColour());
    addSegments (red, redColour());
}

float KelVuMeter2::levelFor (float value) const
{
    // A NaN would survive the limits below and reach the segment arithmetic.
    const float x = std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
    if (linearScale)
        return x;

    // A layout may leave both ends of the dB range out (both 0): without a range
    // the meter shows the input as a plain fraction.
    if (dbMax == dbMin)
        return x;

    const float d = 20.0f * std::log10 (x);
    return (juce::jmin (dbMax, juce::jmax (dbMin, d)) - dbMin) / (dbMax - dbMin);
}

void KelVuMeter2::setValue (float value)
{
    // The panel posts a level on every refresh; an unchanged one needs no paint
    // unless a held peak has to count down.
    const float newLevel = levelFor (value);
    if (newLevel == level && ! holdPeak)
        return;
    level = newLevel;
    repaint();
}

void KelVuMeter2::drawSegment (juce::Graphics& g, float y, float W, float s) const
{
    if (roundedStyle)
    {
        g.fillEllipse (1.0f, y, W - 2.0f, s - 2.0f);
        return;
    }
    g.fillRect (juce::Rectangle<float> (0.0f, y, W, s));
    g.setColour (backgroundColour);
    g.drawLine (1.0f, y, W - 1.0f, y, 2.0f);
}

void KelVuMeter2::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    const int n = segmentColours.size();

    g.fillAll (backgroundColour);

    if (n > 0)
    {
        const float s = H / (float) n;
        const float L = level * (float) n;
        const int full = juce::jlimit (0, n, (int) L);
        float y = reversed ? -s : H;
        const float step = reversed ? s : -s;

        for (int i = 0; i < full; ++i)
        {
            y = reversed ? (float) i * s : H - (float) (i + 1) * s;
            g.setColour (segmentColours.getReference (i));
            drawSegment (g, y, W, s);
        }

        int p = n - 1;
        if (full < n)
        {
            y += step;
            g.setColour (segmentColours.getReference (full));
            g.setOpacity (L - (float) full);
            drawSegment (g, y, W, s);
            p = full;
        }

        if (holdPeak)
        {
            if (level > peakLevel)
            {
                holdCounter = 0;
                peakLevel = level;
                peakY = y;
                peakColour = segmentColours.getReference (p);
            }
            if (peakLevel > 0.0001f)
            {
                g.setColour (peakColour);
                drawSegment (g, peakY, W, s);
            }
            if (holdCounter >= holdFrames)
            {
                holdCounter = 0;
                peakLevel = 0.0f;
            }
            else
            {
                ++holdCounter;
            }
        }
    }

    g.setColour (backgroundColour.brighter (0.4f));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}
