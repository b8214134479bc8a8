/*
 * Fills the button with the colour from getFillColour() and draws the image over it or, without a
 * valid image, the caption for the toggle state.
 */
#include "KelSquareButton2.h"

KelSquareButton2::KelSquareButton2 (const juce::String& buttonText, bool isMomentary)
    : juce::ToggleButton (buttonText), momentary (isMomentary ? 1 : 0), textOn (buttonText), textOff (buttonText)
{
    // The momentary flag affects the cursor here and the fill in getFillColour(), not how the
    // toggle state flips.
    if (isMomentary)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

KelSquareButton2::~KelSquareButton2() = default;

void KelSquareButton2::setImage (const juce::Image& newImage)
{
    image = newImage;
    repaint();
}

void KelSquareButton2::setTexts (const juce::String& off, const juce::String& on)
{
    textOff = off;
    textOn = on.isNotEmpty() ? on : off;
    repaint();
}

juce::Colour KelSquareButton2::getFillColour() const
{
    if (! isEnabled())
        return juce::Colours::grey;
    const auto base = findColour (juce::TextButton::buttonColourId);
    if (momentary == 0 && getToggleState())
        return base.withLightness (0.75f).withSaturation (0.85f);
    return base;
}

void KelSquareButton2::paint (juce::Graphics& g)
{
    const auto fill = getFillColour();
    g.setColour (fill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    if (image.isValid())
    {
        // drawImage() uses the context's current opacity, which the fill colour has set, so a
        // translucent fill would make the image translucent too.
        g.setOpacity (1.0f);
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
        return;
    }

    // A height of 40 gives 24; a height of 20 would give 12 and is raised to 14.
    g.setFont (captionHeightFor (getHeight()));
    g.setColour (fill.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white);
    g.drawFittedText (getToggleState() ? textOn : textOff, 0, 0, getWidth(), getHeight(),
                      juce::Justification::centred, 1);
}
