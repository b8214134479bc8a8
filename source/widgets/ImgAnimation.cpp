#include "ImgAnimation.h"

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

ImgAnimation::ImgAnimation (juce::Image strip, int frames)
    : filmStrip (strip),
      numFrames (juce::jmax (1, frames)),   // fewer than one frame would divide by zero: one frame
      frameWidth (strip.getWidth()),
      frameHeight (strip.getHeight() / numFrames)
{
}

ImgAnimation::~ImgAnimation() = default;

void ImgAnimation::setValue (float v)
{
    value = v;
    currentFrame = juce::jlimit (0, numFrames - 1, frameFor (numFrames, v));
    if (numFrames >= 2)
        repaint();
}

void ImgAnimation::paint (juce::Graphics& g)
{
    if (filmStrip.isValid())
        g.drawImage (filmStrip, 0, 0, frameWidth, frameHeight, 0, currentFrame * frameHeight, frameWidth, frameHeight, false);
    else
        g.fillAll (juce::Colours::black);
}
