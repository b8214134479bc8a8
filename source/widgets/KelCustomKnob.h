#pragma once

// A vector-drawn rotary knob: a disc with a rim, an optional label inside and a
// pointer. The knob is its own look-and-feel, so its three colours
// (juce::Slider::backgroundColourId for the disc, textBoxOutlineColourId for the
// rim, thumbColourId for the pointer) are set on the knob's LookAndFeel_V4 part.

#include "KelLongPressSlider.h"

class KelCustomKnob : public KelLongPressSlider,
                      public juce::LookAndFeel_V4
{
public:
    explicit KelCustomKnob (const juce::String& componentName);
    ~KelCustomKnob() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The knob's disc for a knob of this size, for drop shadows.
    static juce::Path getKnobShape (int width, int height);

    juce::String innerLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelCustomKnob)
};
