#pragma once

// An analogue meter drawn from pictures: an optional dial with a needle taken
// from a film strip of frames stacked vertically. The owner sets the value;
// (frames - 1) x value, truncated, is the frame shown. A frame outside the strip
// shows no needle.

#include <juce_gui_basics/juce_gui_basics.h>

class NeedleVuMeter : public juce::Component
{
public:
    NeedleVuMeter (const juce::Image& backgroundImage, const juce::Image& needleStrip, int numFrames);
    ~NeedleVuMeter() override;

    void paint (juce::Graphics&) override;

    // Shows the frame for value (not limited to the strip).
    void setValue (float value);

    juce::Image backgroundImage;
    juce::Image needleStrip;
    int numFrames = 1;
    int currentFrame = 0;
    int frameWidth = 0;
    int frameHeight = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeedleVuMeter)
};
