#pragma once

// A button drawn from a film strip (frames stacked vertically, frame 0 at the top).
// A latching button of three or more frames shows frame 0 when off, frame 1 while
// pressed and the last frame when on; a two-frame latching strip shows 0 or 1 and
// does not change while pressed; a momentary button always uses two frames and shows
// frame 1 while pressed. Reversed strips are read from the bottom.
//
// Latching buttons report through juce::Button's listeners (setToggleState with
// notification); momentary ones call juce::Button::onClick. A pop-up-menu click
// only calls onPopupMenuClick.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ImgToggleButton : public juce::ToggleButton
{
public:
    ImgToggleButton (const juce::Image& filmStrip, int frames, bool latch, bool reversedFrames);
    ~ImgToggleButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The strip frame the next paint draws (after mirroring for reversed strips).
    int frameToDraw() const;

    std::function<void()> onPopupMenuClick;
    std::function<void (const juce::MouseEvent&)> onMouseUp;
    bool latch;
    bool isPressed = false;
    bool reversedFrames;
    juce::Image image;
    int numFrames;
    int currentFrame = 0;
    int frameWidth;
    int frameHeight;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgToggleButton)
};
