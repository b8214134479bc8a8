#pragma once

// A rotary knob drawn from a film strip: frames stacked vertically, frame 0 at
// the start of the range (or at its end when the frames are reversed). The frame
// is drawn at (0, 0) in its natural size. A disabled knob is drawn at 20 % opacity.

#include "KelLongPressSlider.h"

class ImgRotaryKnob : public KelLongPressSlider
{
public:
    ImgRotaryKnob (const juce::Image& filmStrip, int numFrames, bool reversedFrames);
    ~ImgRotaryKnob() override;

    void paint (juce::Graphics&) override;
    juce::String getTextFromValue (double) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    // The frame the current value selects (the one paint draws).
    int frameForValue() const;

    juce::Image image;
    int numFrames = 1;
    int currentFrame = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    bool reversedFrames = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgRotaryKnob)
};
