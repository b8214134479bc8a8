#pragma once

// A vertical bar meter of coloured segments (green, then yellow, then red) with an
// optional held-peak marker. The level is a fill fraction 0..1, taken from the
// input as it is (linear scale) or through the dB range dbMin..dbMax. The segment
// above the last fully lit one is drawn with the leftover fraction as its alpha.
//
// The meter has no timer: the peak hold advances once per paint, so a peak that is
// not exceeded stays for holdFrames + 1 paints. Configuration lives in the public
// members, which the layout builder assigns directly.

#include <juce_gui_basics/juce_gui_basics.h>

class KelVuMeter2 : public juce::Component
{
public:
    explicit KelVuMeter2 (int unused = 0);
    ~KelVuMeter2() override;

    void paint (juce::Graphics&) override;

    // Replaces the segments: green, then yellow, then red ones (counts <= 0 add none),
    // at most maxSegments in all.
    void setSpecs (int green, int yellow, int red);

    // Applies the level rule to an input value and repaints.
    void setValue (float value);

    // The level (0..1) an input value gives with the current scale and range.
    float levelFor (float value) const;

    static juce::Colour greenColour()  { return juce::Colours::green.withBrightness (0.7f); }
    static juce::Colour yellowColour() { return juce::Colours::yellow.withBrightness (0.8f); }
    static juce::Colour redColour()    { return juce::Colours::red.withBrightness (1.1f); }

    static constexpr int maxSegments = 4096;   // more than any screen has pixel rows

    int framesPerSecond = 30;
    bool roundedStyle = false;
    juce::Array<juce::Colour> segmentColours;
    bool linearScale = false;
    bool reversed = false;
    bool holdPeak = false;
    float peakLevel = 0.0f;
    float peakY = 0.0f;
    float level = 0.0f;
    float dbMin = -60.0f;
    float dbMax = 0.0f;
    juce::Colour backgroundColour { juce::Colours::black };
    juce::Colour peakColour { 0x00000000 };
    int holdCounter = 0;
    int holdFrames = 25;

private:
    void drawSegment (juce::Graphics&, float y, float width, float segmentHeight) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelVuMeter2)
};
