/*
 * Draws a slider as one frame of a picture strip. JUCE's slider handles the drag and converts
 * between value and position through the two overrides here, which mirror the range for reversed
 * frames. frameForValue mirrors the value once more, so over the range 0 to 1 a drag still runs
 * through the strip in the same direction.
 */
#include "ImgRotaryKnob.h"

ImgRotaryKnob::ImgRotaryKnob (const juce::Image& filmStrip, int frames, bool reversed)
    : image (filmStrip),
      numFrames (juce::jmax (1, frames)),   // a strip has at least one frame; 0 would divide by zero
      frameWidth (filmStrip.getWidth()),
      frameHeight (filmStrip.getHeight() / numFrames),
      reversedFrames (reversed)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (0.0, 1.0, 0.0);
    setSliderSnapsToMousePosition (false);
    // A drag of 128 pixels covers the whole range.
    setMouseDragSensitivity (128);
}

ImgRotaryKnob::~ImgRotaryKnob() = default;

int ImgRotaryKnob::frameForValue() const
{
    const auto start = getMinimum(), end = getMaximum(), v = getValue();
    // An empty range would divide by zero below.
    if (end == start)
        return 0;
    // With 101 frames over 0 to 1, a value of 0.25 gives frame 25, or 75 when reversed. The
    // fraction is cut off, so the last frame needs a proportion of 1.
    const auto p = reversedFrames ? ((end - v) - start) / (end - start) : (v - start) / (end - start);
    return (int) ((numFrames - 1) * p);
}

void ImgRotaryKnob::paint (juce::Graphics& g)
{
    if (! isEnabled())
        g.setOpacity (0.2f);
    currentFrame = frameForValue();
    g.drawImage (image, 0, 0, frameWidth, frameHeight, 0, currentFrame * frameHeight, frameWidth, frameHeight, false);
}

juce::String ImgRotaryKnob::getTextFromValue (double)
{
    return getTextValueSuffix();
}

double ImgRotaryKnob::proportionOfLengthToValue (double proportion)
{
    const auto result = juce::Slider::proportionOfLengthToValue (proportion);
    return reversedFrames ? getMaximum() - result : result;
}

double ImgRotaryKnob::valueToProportionOfLength (double value)
{
    const auto result = juce::Slider::valueToProportionOfLength (value);
    return reversedFrames ? getMaximum() - result : result;
}
