/*
 * Converts between mouse position, handle corner and value, treating each axis separately over a
 * travel from its margin to maxX() or maxY(). Mouse events place the handle first and derive the
 * values from it, then notify the owner; setValue goes the other way and notifies nobody. paint
 * only draws at the stored corner.
 */
#include "KelPadXY.h"

namespace
{
// Handle corner along one axis for a mouse coordinate: centred under the mouse,
// kept within margin..limit. With an empty or reversed travel it stays at the margin.
int corner (int mouse, int halfHandle, int margin, int limit)
{
    const auto k = mouse - halfHandle;
    if (k < margin || limit <= margin)
        return margin;
    return juce::jmin (k, limit);
}

// Value for a handle corner along one axis; 0 when the travel is empty or reversed.
float valueFor (int knob, int margin, int limit, float rangeMin, float rangeMax)
{
    if (limit <= margin)
        return 0.0f;
    // With margin 10, limit 170 and a range of 0 to 1, corner 90 gives 80 / 160 = 0.5.
    return (float) (knob - margin) * (rangeMax - rangeMin) / (float) (limit - margin) + rangeMin;
}

int cornerFor (float value, int margin, int limit, float rangeMin, float rangeMax)
{
    if (limit <= margin || rangeMax == rangeMin)
        return margin;
    // The inverse of valueFor: 0.5 over the travel 10 to 170 gives corner 90. The clamp keeps the
    // cast within int, and a NaN or infinite result falls back to the margin.
    const auto k = (double) (limit - margin) * (value - rangeMin) / (rangeMax - rangeMin) + margin;
    return std::isfinite (k) ? (int) juce::jlimit (-1.0e9, 1.0e9, k) : margin;
}
} // namespace

KelPadXY::KelPadXY (const juce::Image& background, const juce::Image& knob, int mx, int my)
    : backgroundImage (background),
      knobImage (knob),
      knobX (mx),
      knobY (my),
      knobBounds (0, 0, knob.getWidth(), knob.getHeight()),
      marginX (mx),
      marginY (my)
{
}

KelPadXY::~KelPadXY() = default;

// Largest handle corner, not the handle's right edge: width 205, margin 10 and a 30 pixel handle
// give 170.
int KelPadXY::maxX() const { return getWidth() - 2 * marginX - knobBounds.getWidth() / 2; }
int KelPadXY::maxY() const { return getHeight() - 2 * marginY - knobBounds.getHeight() / 2; }

void KelPadXY::setKnobPosition (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    knobX = corner (p.x, knobBounds.getWidth() / 2, marginX, maxX());
    knobY = corner (p.y, knobBounds.getHeight() / 2, marginY, maxY());
    repaint();

    valueX = valueFor (knobX, marginX, maxX(), rangeMin, rangeMax);
    valueY = valueFor (knobY, marginY, maxY(), rangeMin, rangeMax);
    if (onPositionChanged)
        onPositionChanged (valueX, valueY);
}

void KelPadXY::setValue (float x, float y)
{
    valueX = x;
    valueY = y;
    knobX = cornerFor (x, marginX, maxX(), rangeMin, rangeMax);
    knobY = cornerFor (y, marginY, maxY(), rangeMin, rangeMax);
    repaint();
}

void KelPadXY::mouseDown (const juce::MouseEvent& e)
{
    // The handle moves first, so onMouseEvent already finds the new position and values.
    setKnobPosition (e);
    if (onMouseEvent)
        onMouseEvent (e);
}

void KelPadXY::mouseDrag (const juce::MouseEvent& e)
{
    setKnobPosition (e);
}

void KelPadXY::mouseUp (const juce::MouseEvent& e)
{
    setKnobPosition (e);
    if (onMouseEvent)
        onMouseEvent (e);
}

void KelPadXY::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);
    if (knobImage.isValid())
        g.drawImageAt (knobImage, knobX, knobY);
}
