#pragma once

// A juce::Slider that also reports a long press: onLongPress is called once when
// the mouse has been held down for a second without being dragged. Base of the
// library's knobs and sliders.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KelLongPressSlider : public juce::Slider,
                           public juce::Timer
{
public:
    KelLongPressSlider() = default;
    explicit KelLongPressSlider (const juce::String& name) : juce::Slider (name) {}
    ~KelLongPressSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

    // Fires the pending long press; the timer calls it after longPressMs.
    void longPressElapsed();

    std::function<void()> onLongPress;

    static constexpr int longPressMs = 1000;

protected:
    // The normal slider drag, only while this slider and all its parents are enabled.
    void dragIfEnabled (const juce::MouseEvent&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelLongPressSlider)
};
