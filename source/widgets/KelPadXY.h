#pragma once

// A two-dimensional pad: a handle picture dragged over an optional background
// picture. The handle's top-left corner travels between the margins and
// (width - 2 x marginX - handle width / 2, height - 2 x marginY - handle height / 2);
// its position is reported as two values, 0 at the left/top and 1 at the
// right/bottom. A pad whose travel is empty or reversed keeps the handle at the
// margins and reports 0.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KelPadXY : public juce::Component
{
public:
    KelPadXY (const juce::Image& backgroundImage, const juce::Image& knobImage, int marginX, int marginY);
    ~KelPadXY() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Places the handle for the values (x, y) without reporting.
    void setValue (float x, float y);
    // Moves the handle under the event's position (centred as far as the travel
    // allows) and reports it through onPositionChanged.
    void setKnobPosition (const juce::MouseEvent&);

    // Travel limits of the handle's top-left corner.
    int maxX() const;
    int maxY() const;

    std::function<void (float x, float y)> onPositionChanged;
    std::function<void (const juce::MouseEvent&)> onMouseEvent;

    juce::Image backgroundImage;
    juce::Image knobImage;
    int knobX = 0, knobY = 0;
    float rangeMin = 0, rangeMax = 1;
    juce::Rectangle<int> knobBounds;
    float valueX = 0, valueY = 0;
    int marginX = 0, marginY = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelPadXY)
};
