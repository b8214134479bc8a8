#pragma once

// A flat rounded button with its own release handling, used by the in-panel dialog
// for OK and Cancel. It does not use juce::Button's click machinery: a release
// that is not the end of a drag (and not on a disabled button) flips the latched
// state of a non-momentary button and calls onMouseUp.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SquareButton : public juce::Button
{
public:
    explicit SquareButton (const juce::String& name);
    ~SquareButton() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Caption font height for a button of this height.
    static float captionHeightFor (int height) { return juce::jmin (0.6f * (float) height, 14.0f); }

    std::function<void (const juce::MouseEvent&)> onMouseUp;
    int momentary = 1;   // non-zero: does not latch
    int isOn = 0;        // latched state
    juce::Image image;   // optional icon, drawn in the left square
    juce::String textOn;
    juce::String textOff;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SquareButton)
};
