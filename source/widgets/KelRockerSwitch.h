#pragma once

// A two-position toggle drawn as a flat box with two captions side by side and a
// lever that covers one of them; the uncovered caption names the current state
// (on: lever right, off caption covered; off: lever left, on caption covered).
// A click flips the state through juce::Button (listeners, onClick and state
// notifications fire) and slides the lever across in five 33 ms ticks. A state set
// from code or by keyboard moves the lever at once.

#include <juce_gui_basics/juce_gui_basics.h>

class KelRockerSwitch : public juce::ToggleButton,
                        private juce::Timer
{
public:
    explicit KelRockerSwitch (const juce::String& buttonName);
    ~KelRockerSwitch() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void buttonStateChanged() override;

    void setColours (juce::Colour background, juce::Colour switchColour, juce::Colour text);
    void setCornerRadius (float radius);
    void setFullSize (bool shouldSpanWidth);

    // The body outline (for a drop shadow), in the switch's own coordinates.
    juce::Path getShape() const;

    // One animation tick: the timer calls this every 33 ms while the lever moves.
    void advanceLever();
    bool isAnimating() const { return isTimerRunning(); }

    float getLeverPosition() const noexcept { return leverPosition; }
    float getCornerRadius() const noexcept { return cornerRadius; }
    bool isFullSize() const noexcept { return fullSize; }
    // Left edge of the lever inside the body.
    float getLeverX() const;
    int getBodyWidth() const;
    // Caption font height for the current size.
    float getCaptionFontHeight() const;

    juce::String offLabel { "OFF" };   // right half
    juce::String onLabel { "ON" };     // left half

    static constexpr int tickIntervalMs = 33;

private:
    void timerCallback() override;

    juce::Colour backgroundColour { juce::Colours::transparentBlack };
    juce::Colour switchColour { 0xFFA0A0A0 };
    juce::Colour textColour { 0xFF000000 };   // kept for callers; the drawing uses switchColour
    float cornerRadius = 0.0f;
    bool fullSize = false;
    float leverPosition = 0.0f;
    float leverStep = 2.0f / 9.0f;
    float leverStart = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelRockerSwitch)
};
