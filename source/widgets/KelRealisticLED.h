#pragma once

// A round indicator lamp with a glow, a highlight spot and a rim. Its brightness
// follows the value, kept in 0.4..1, so an "off" lamp still shows dimly lit.
// The lamp is sized by the component's width.

#include <juce_gui_basics/juce_gui_basics.h>

class KelRealisticLED : public juce::Component
{
public:
    KelRealisticLED();
    ~KelRealisticLED() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // brightness = value limited to 0.4..1.0.
    void setValue (float value);
    // Radius of the glow for the current width and brightness.
    int glowRadius() const;

    float brightness = 0.4f;
    juce::Colour ledColour { juce::Colours::red };
    juce::Path ledPath;
    juce::Path highlightPath;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelRealisticLED)
};
