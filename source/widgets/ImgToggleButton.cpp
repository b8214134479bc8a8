/*
 * Runs the press cycle of a picture button itself: mouseDown and mouseUp do not call the
 * juce::ToggleButton versions, but keep isPressed and currentFrame and send the notifications.
 * paint derives the frame of a released latching button from its toggle state again, then lets
 * frameToDraw mirror it.
 */
#include "ImgToggleButton.h"

ImgToggleButton::ImgToggleButton (const juce::Image& filmStrip, int frames, bool isLatch, bool isReversed)
    : juce::ToggleButton (juce::String()),
      latch (isLatch),
      reversedFrames (isReversed),
      image (filmStrip),
      // A strip has at least one frame: a count of 0 would divide by zero below.
      numFrames (isLatch ? juce::jmax (1, frames) : 2),
      frameWidth (filmStrip.getWidth()),
      frameHeight (filmStrip.getHeight() / numFrames)
{
    setSize (frameWidth, frameHeight);
}

ImgToggleButton::~ImgToggleButton() = default;

void ImgToggleButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    isPressed = true;
    // In a latching strip of two frames, frame 1 is the "on" picture, so there is none to show for
    // the press.
    if (! (latch && numFrames < 3))
    {
        currentFrame = 1;
        repaint();
    }
}

void ImgToggleButton::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (onPopupMenuClick)
            onPopupMenuClick();
        return;
    }

    // A listener or callback may delete this button, so members are touched after one only while
    // this pointer is still set.
    juce::Component::SafePointer<ImgToggleButton> safeThis (this);
    isPressed = false;
    if (latch)
    {
        setToggleState (! getToggleState(), juce::sendNotification);
        if (safeThis == nullptr)
            return;
        currentFrame = getToggleState() ? numFrames - 1 : 0;
    }
    else
    {
        currentFrame = 0;
        if (onClick)
            onClick();
        if (safeThis == nullptr)
            return;
    }

    if (onMouseUp)
        onMouseUp (e);
    if (safeThis != nullptr)
        repaint();
}

int ImgToggleButton::frameToDraw() const
{
    // With three reversed frames, 0 and 2 change places and 1 stays.
    return reversedFrames ? numFrames - 1 - currentFrame : currentFrame;
}

void ImgToggleButton::paint (juce::Graphics& g)
{
    // States set from code show correctly once the mouse is not holding the button.
    if (latch && ! isPressed)
        currentFrame = getToggleState() ? numFrames - 1 : 0;

    const int frame = frameToDraw();
    // The frame is stretched to the component's present size.
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, frame * frameHeight, frameWidth, frameHeight);
}
