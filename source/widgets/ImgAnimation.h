#pragma once

// Shows the one frame of a film strip (frames stacked vertically) that the value
// selects; without a picture the component is black.

#include <juce_gui_basics/juce_gui_basics.h>

class ImgAnimation : public juce::Component
{
public:
    ImgAnimation (juce::Image filmStrip, int numFrames);
    ~ImgAnimation() override;

    void paint (juce::Graphics&) override;

    // Frame (frames - 1) x value, truncated and limited to the strip.
    void setValue (float value);

    juce::Image filmStrip;
    float value = 0;
    int numFrames = 1;
    int currentFrame = 0;
    int frameWidth = 0;
    int frameHeight = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgAnimation)
};
