#pragma once

// A picture of side-by-side frames that the user slides horizontally, by dragging
// or by clicking the arrow zones (20 pixels at either edge; a double-click there
// goes to the first or last frame). The selector is one frame wide; once the
// view has been still for 300 ms it slides to the nearest whole frame with an
// animation. Frame changes made by dragging are reported through onFrameChanged
// (every change during the drag, the first one after release); arrow clicks and
// values set by the owner are not reported.
//
// The timer only ever fires once per start; its callback calls settle(), which
// tests may call directly to step the selector deterministically.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KelImageSlideSelector : public juce::Viewport,
                              public juce::Timer
{
public:
    KelImageSlideSelector (const juce::Image& strip, int numFrames);
    ~KelImageSlideSelector() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    void visibleAreaChanged (const juce::Rectangle<int>&) override;
    void timerCallback() override;

    // The timer's work: slide the picture to show currentFrame, unless a slide runs.
    void settle();
    // Owner's value: frame (frames - 1) x value, truncated; slides there without reporting.
    void setValue (float value);
    // The value a frame reports: frame / (frames - 1), or 0 with a single frame.
    double normalisedPosition (int frame) const;

    std::function<void (int frame)> onFrameChanged;
    std::function<void (int frame)> onFrameClicked;

    int currentFrame = 0;
    int numFrames = 1;
    int frameWidth = 0;
    int frameHeight = 0;
    bool reportNextChange = true;
    bool showArrows = false;
    juce::Colour arrowColour { juce::Colours::white };
    juce::ImageComponent stripView;
    juce::ComponentAnimator animator;

    static constexpr int arrowZone = 20;
    static constexpr int settleDelayMs = 300;
    static constexpr int jumpDelayMs = 50;
    static constexpr int slideMs = 500;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelImageSlideSelector)
};
