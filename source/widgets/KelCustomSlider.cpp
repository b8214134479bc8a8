/*
 * Turns mouse drags into value changes and paints the track and thumb from the current value.
 * Outside mobile style a drag goes straight to sliderDrag; in mobile style gestureState stays
 * undecided until the pointer has moved past the threshold, then keeps its verdict until mouseUp
 * clears it.
 */
#include "KelCustomSlider.h"

KelCustomSlider::KelCustomSlider (int width, int height, bool mobile)
{
    setSize (width, height);
    sliderWidth = width;
    thumbSize = height - 4;
    mobileStyle = mobile;
    colour = juce::Colour (0xFFA0A0A0u);
    repaint();

    setSliderStyle (juce::Slider::LinearHorizontal);
    setSliderSnapsToMousePosition (false);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 1, height);
    setScrollWheelEnabled (false);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
}

KelCustomSlider::~KelCustomSlider() = default;

void KelCustomSlider::sliderDrag (const juce::MouseEvent& e)
{
    dragIfEnabled (e);
    stopTimer();
}

void KelCustomSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! mobileStyle)
    {
        sliderDrag (e);
        return;
    }

    switch (gestureState)
    {
        case vertical:
            return;   // the long-press timer keeps running: a held scroll gesture still fires
        case horizontal:
            sliderDrag (e);
            return;
        default:
            break;
    }

    const auto offset = e.getOffsetFromDragStart();
    // Height is tested first, so a move past the threshold in both directions counts as scrolling:
    // with a threshold of 2, an offset of (5, 3) is vertical.
    if (std::abs (offset.y) > gestureThreshold)
    {
        gestureState = vertical;
        return;
    }
    if (std::abs (offset.x) > gestureThreshold)
    {
        gestureState = horizontal;
        setViewportIgnoreDragFlag (true);
        sliderDrag (e);
    }
}

void KelCustomSlider::mouseUp (const juce::MouseEvent& e)
{
    if (mobileStyle)
    {
        gestureState = undecided;
        setViewportIgnoreDragFlag (false);
    }
    KelLongPressSlider::mouseUp (e);
}

float KelCustomSlider::thumbX() const
{
    const auto start = getMinimum(), end = getMaximum();
    // An empty range would divide by zero below; the thumb rests at the left margin instead.
    if (end == start)
        return 2.0f;
    // The thumb travels between margins of 2 pixels. On a 200 x 20 slider it is 16 wide, which
    // leaves 180 pixels of travel, so a value halfway gives 90 + 2 = 92.
    return (float) ((getValue() - start) * (sliderWidth - thumbSize - 4) / (end - start) + 2);
}

void KelCustomSlider::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const auto w = (float) sliderWidth;

    g.setColour (colour.darker (1.0f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    g.setColour (colour);
    g.fillRoundedRectangle (thumbX(), 2.0f, (float) thumbSize, h - 4.0f, 5.0f);
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 5.0f, 1.0f);
}
