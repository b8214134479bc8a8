/*
 * Draws a vertical slider from pictures and keeps the cap in step with the value. setThumbImage
 * works out the travel from the height the component has at that moment, so the size must be set
 * first and the cap given again after a resize. paint takes the cap's top edge from capY and moves
 * the shadow with it.
 */
#include "ImgVerticalSlider.h"

ImgVerticalSlider::ImgVerticalSlider()
{
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (0.0, 1.0, 0.0);
    setSliderSnapsToMousePosition (false);
}

ImgVerticalSlider::~ImgVerticalSlider() = default;

void ImgVerticalSlider::setThumbImage (const juce::Image& image)
{
    thumbImage = image;
    travel = getHeight() - image.getHeight();
    // A travel of 0 or less cannot be a drag distance; JUCE asks for at least 1 pixel.
    setMouseDragSensitivity (juce::jmax (1, travel));
    repaint();
}

void ImgVerticalSlider::setBackgroundImage (const juce::Image& image)
{
    if (image.isValid() && image != backgroundImage)
        backgroundImage = image;
    repaint();
}

void ImgVerticalSlider::enableShadow (juce::Colour colour, int radius, juce::Point<int> offset)
{
    shadow = juce::DropShadow (colour.withAlpha ((juce::uint8) 0xFF), radius, offset);
    shadowOffsetY = offset.y;
    shadowEnabled = true;
    repaint();
}

int ImgVerticalSlider::capY()
{
    const auto v = valueToProportionOfLength (getValue());
    // With a travel of 160, a proportion of 0 puts the cap at 160, 0.25 at 120 and 1 at 0.
    return (int) (travel - v * travel);
}

void ImgVerticalSlider::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);

    if (thumbImage.isValid())
    {
        const auto y = capY();
        if (shadowEnabled)
        {
            // Built from the stored offset on each paint, because adding to the shadow's own
            // offset would accumulate.
            shadow.offset.y = shadowOffsetY + y;
            shadow.drawForImage (g, thumbImage);
        }
        g.drawImageAt (thumbImage, 0, y);
    }
}

void ImgVerticalSlider::mouseEnter (const juce::MouseEvent& e)
{
    toFront (true);
    KelLongPressSlider::mouseEnter (e);
}

void ImgVerticalSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isDoubleClickReturnEnabled())
        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
}

juce::String ImgVerticalSlider::getTextFromValue (double)
{
    return getTextValueSuffix();
}
