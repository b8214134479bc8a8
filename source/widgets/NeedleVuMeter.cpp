#include "NeedleVuMeter.h"

namespace
{
// (frames - 1) x value, truncated; values far outside the strip (or NaN) must not
// overflow the conversion to int.
int frameFor (int numFrames, float value)
{
    const auto f = (double) (numFrames - 1) * (double) value;
    if (! std::isfinite (f))
        return f > 0 ? 1 << 30 : (f < 0 ? -(1 << 30) : 0);
    return (int) juce::jlimit (-1.0e9, 1.0e9, f);
}
} // namespace

NeedleVuMeter::NeedleVuMeter (const juce::Image& background, const juce::Image& strip, int frames)
    : backgroundImage (background),
      needleStrip (strip),
      numFrames (juce::jmax (1, frames)),   // fewer than one frame would divide by zero: one frame
      frameWidth (strip.getWidth()),
      frameHeight (strip.getHeight() / numFrames)
{
}

NeedleVuMeter::~NeedleVuMeter() = default;

void NeedleVuMeter::setValue (float value)
{
    currentFrame = frameFor (numFrames, value);
    repaint();
}

void NeedleVuMeter::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);
    if (currentFrame >= 0 && currentFrame < numFrames)
        g.drawImage (needleStrip, 0, 0, frameWidth, frameHeight, 0, currentFrame * frameHeight, frameWidth, frameHeight, false);
}
