/*
 * Stretches one image over the component and reports a plain release through a callback, which may
 * stay unset.
 */
#include "SingleFrameImgButton.h"

SingleFrameImgButton::SingleFrameImgButton (const juce::Image& img, float imageOpacity)
    : image (img), opacity (imageOpacity)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

SingleFrameImgButton::~SingleFrameImgButton() = default;

void SingleFrameImgButton::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

void SingleFrameImgButton::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // drawImage takes its transparency from the context's current opacity, so this must precede
    // it.
    g.setOpacity (opacity);
    if (image.isValid())
        g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());
}
