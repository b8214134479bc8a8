/*
 * Handles the release itself: mouseUp updates the latch first, then calls the callback, then
 * repaints, and paintButton picks colours and caption from the latched state.
 */
#include "SquareButton.h"

SquareButton::SquareButton (const juce::String& name)
    : juce::Button (name), textOn (name), textOff (name)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

SquareButton::~SquareButton() = default;

void SquareButton::mouseUp (const juce::MouseEvent& e)
{
    // isEnabled() is false when any parent is disabled, e.g. a disabled dialog.
    if (! isEnabled() || e.mouseWasDraggedSinceMouseDown())
        return;

    if (momentary == 0)
        isOn = ! isOn;

    // The callback may delete this button, for example by closing its dialog; the safe pointer
    // then reads null and the repaint is skipped.
    juce::Component::SafePointer<SquareButton> safeThis (this);
    if (onMouseUp)
        onMouseUp (e);
    if (safeThis != nullptr)
        repaint();
}

void SquareButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int W = getWidth(), H = getHeight();

    g.setColour (juce::Colour (isOn ? 0xFFFFFAFA : 0xFF404244));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);

    if (image.isValid())
    {
        const int s = juce::jmin (W, H);
        g.drawImage (image, 0, 0, s, s, 0, 0, image.getWidth(), image.getHeight());
    }

    // A height of 20 gives 12, and from 24 up the cap of 14 applies.
    g.setFont (captionHeightFor (H));
    if (! isEnabled())
        g.setColour (juce::Colours::grey);
    else
        g.setColour (isOn ? juce::Colours::black : juce::Colours::white);
    g.drawFittedText (isOn ? textOn : textOff, 0, 0, W, H, juce::Justification::centred, 1, 0.0f);
}
