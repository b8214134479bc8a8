#pragma once

// A vertical fader drawn from a cap picture over an optional background picture.
// The cap travels from the bottom (value 0) to the top (value 1) over the
// component height minus the cap height; it may cast its own drop shadow.

#include "KelLongPressSlider.h"

class ImgVerticalSlider : public KelLongPressSlider
{
public:
    ImgVerticalSlider();
    ~ImgVerticalSlider() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTextFromValue (double) override;

    // Stores the cap; its travel (component height - cap height) becomes the drag distance.
    void setThumbImage (const juce::Image&);
    void setBackgroundImage (const juce::Image&);
    // Switches the cap's shadow on (colour made opaque), offset as given.
    void enableShadow (juce::Colour, int radius, juce::Point<int> offset);

    // Top of the cap for the current value (may lie outside the travel for values outside 0..1).
    int capY();

    juce::Image thumbImage;
    juce::Image backgroundImage;
    int travel = 0;
    juce::DropShadow shadow;
    bool shadowEnabled = false;
    int shadowOffsetY = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgVerticalSlider)
};
