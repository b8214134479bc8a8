#pragma once

// A flat horizontal slider: a dark rounded track with a rounded thumb, both in
// one colour. In mobile style the first movement of a drag decides what it is:
// a vertical start leaves the whole gesture to an enclosing viewport (scrolling),
// a horizontal start locks the gesture to the slider until release.

#include "KelLongPressSlider.h"

class KelCustomSlider : public KelLongPressSlider
{
public:
    KelCustomSlider (int width, int height, bool mobileStyle);
    ~KelCustomSlider() override;

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Left edge of the thumb for the current value.
    float thumbX() const;

    enum GestureState { undecided = 0, vertical = 1, horizontal = 2 };

    int gestureThreshold = 2;
    bool mobileStyle = false;
    juce::Colour colour { 0xFFA0A0A0u };
    int sliderWidth = 0;
    int thumbSize = 0;
    int gestureState = undecided;

private:
    void sliderDrag (const juce::MouseEvent&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelCustomSlider)
};
