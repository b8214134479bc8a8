#pragma once

// The drop shadow of one control. It places itself once, behind the control on the
// control's parent, covering the control's bounds moved by the offset and grown by
// the blur radius, and paints the blurred outline while the control is visible.
// It does not follow later moves of the control. The blur is drawn once into a
// picture at the screen's pixel scale and copied on every later paint, unless the
// shadow is too big to keep (then each paint blurs what it shows). Its creator owns it and must
// destroy it before the control (the UI engine keeps shadows in a collection that
// goes before the controls).

#include <juce_gui_basics/juce_gui_basics.h>

class KelDropShadower : public juce::Component
{
public:
    // shape: the control's outline in the control's own coordinates; an empty path
    // means the control's rectangular bounds. The control must already have a parent.
    KelDropShadower (juce::Component& owner, juce::Colour colour, int radius, juce::Point<int> offset, juce::Path shape);
    ~KelDropShadower() override;

    void paint (juce::Graphics&) override;

    // Blur radii are limited to this: a blur costs memory and time in proportion to
    // the radius on every paint, so an absurd radius must not reach juce::DropShadow.
    static constexpr int maxRadius = 256;

    const juce::DropShadow& getShadow() const noexcept { return shadow; }
    const juce::Path& getShape() const noexcept { return shape; }

    // The largest shadow, in pixels, kept as a picture (16 MiB).
    static constexpr int maxCachedPixels = 2048 * 2048;

private:
    juce::Component::SafePointer<juce::Component> owner;
    juce::Image blurred;        // the shadow at blurredScale pixels per unit, or null
    float blurredScale = 0.0f;
    juce::DropShadow shadow;
    juce::Path shape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelDropShadower)
};
