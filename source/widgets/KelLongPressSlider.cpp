/*
 * Runs a timer beside the normal slider handling: mouse down starts it, a drag or release stops
 * it, and otherwise it ends in longPressElapsed().
 */
#include "KelLongPressSlider.h"

KelLongPressSlider::~KelLongPressSlider()
{
    stopTimer();
}

void KelLongPressSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);
    if (onLongPress)
        startTimer (longPressMs);
}

void KelLongPressSlider::dragIfEnabled (const juce::MouseEvent& e)
{
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void KelLongPressSlider::mouseDrag (const juce::MouseEvent& e)
{
    dragIfEnabled (e);
    stopTimer();
}

void KelLongPressSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    stopTimer();
}

void KelLongPressSlider::timerCallback()
{
    longPressElapsed();
}

void KelLongPressSlider::longPressElapsed()
{
    // JUCE timers repeat, so without this a held press would fire again every second.
    stopTimer();
    if (onLongPress)
        onLongPress();
}
