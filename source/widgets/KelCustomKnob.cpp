/*
 * Draws a rotary slider as a flat disc with a label and a pointer by making the slider its own
 * look-and-feel. JUCE's slider painting then calls back into drawRotarySlider, with the value
 * already turned into a position from 0 to 1. The link made in the constructor has to be undone in
 * the destructor.
 */
#include "KelCustomKnob.h"

KelCustomKnob::KelCustomKnob (const juce::String& name)
    : KelLongPressSlider (name)
{
    // Both base classes have a setColour; the qualifier picks the look-and-feel's, which is where
    // drawRotarySlider reads its colours.
    juce::LookAndFeel_V4::setColour (juce::Slider::backgroundColourId, juce::Colour (0xFF404040u));
    juce::LookAndFeel_V4::setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xFF606060u));
    juce::LookAndFeel_V4::setColour (juce::Slider::thumbColourId, juce::Colour (0xFFABAB2Au));
    setLookAndFeel (this);

    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 1, 1);
    setMouseDragSensitivity (256);
}

KelCustomKnob::~KelCustomKnob()
{
    // The look-and-feel base is destroyed before the slider base, so the slider must let go of it
    // here or keep a pointer to a dead object.
    setLookAndFeel (nullptr);
}

juce::Path KelCustomKnob::getKnobShape (int width, int height)
{
    const auto r = (float) (juce::jmin (width / 2, height / 2) - 4);
    juce::Path shape;
    shape.addEllipse ((float) (width / 2) - r, (float) (height / 2) - r, 2 * r, 2 * r);
    return shape;
}

void KelCustomKnob::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    auto& lf = static_cast<juce::LookAndFeel_V4&> (*this);
    const auto r = (float) (juce::jmin (width / 2, height / 2) - 4);
    const auto cx = (float) x + 0.5f * (float) width;
    const auto cy = (float) y + 0.5f * (float) height;
    const juce::Rectangle<float> disc (cx - r, cy - r, 2 * r, 2 * r);

    g.setColour (lf.findColour (juce::Slider::backgroundColourId));
    g.fillEllipse (disc);

    g.setColour (lf.findColour (juce::Slider::textBoxTextColourId));
    g.setFont (12.0f);
    g.drawText (innerLabel, (int) disc.getX(), (int) disc.getY(), (int) disc.getWidth(), (int) disc.getHeight(),
                juce::Justification::centred, true);

    g.setColour (lf.findColour (juce::Slider::textBoxOutlineColourId));
    g.drawEllipse (disc, 1.0f);

    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    juce::Path pointer;
    // Built upright around the origin and only then turned and moved, because the rotation pivots
    // on the origin. With r = 20 it reaches from the rim at -20 in to -14.
    pointer.addRectangle (-1.5f, -r, 3.0f, 0.3f * r);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (lf.findColour (juce::Slider::thumbColourId));
    g.fillPath (pointer);
}
