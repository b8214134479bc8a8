#pragma once

// The panel's square push button (layout type SquareButton): a rounded fill in the
// button colour (juce::TextButton::buttonColourId) with either an image or a
// caption, textOn while the toggle state is on and textOff otherwise. As a
// juce::ToggleButton it flips its toggle state on every click; a latching button
// also shows its on state in a lighter shade.

#include <juce_gui_basics/juce_gui_basics.h>

class KelSquareButton2 : public juce::ToggleButton
{
public:
    KelSquareButton2 (const juce::String& buttonText, bool momentary);
    ~KelSquareButton2() override;

    void paint (juce::Graphics&) override;

    void setImage (const juce::Image&);
    // On text falls back to the off text when empty.
    void setTexts (const juce::String& off, const juce::String& on);

    // The colour the button is filled with in its current state.
    juce::Colour getFillColour() const;
    // Caption font height for a button of this height.
    static float captionHeightFor (int height) { return juce::jmax (0.6f * (float) height, 14.0f); }

    int momentary;
    juce::Image image;
    juce::String textOn;
    juce::String textOff;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelSquareButton2)
};
