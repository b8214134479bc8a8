#pragma once

// A picture that acts as a button (the panel's logo): it draws its image stretched
// over its bounds at the given opacity and calls onClick on every release that does
// not end a drag.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SingleFrameImgButton : public juce::Component
{
public:
    SingleFrameImgButton (const juce::Image& image, float opacity);
    ~SingleFrameImgButton() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;
    juce::Image image;
    float opacity;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleFrameImgButton)
};
