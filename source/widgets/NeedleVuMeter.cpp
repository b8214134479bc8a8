/*
 * Turns a value into a strip frame index and repaints; painting then copies that frame, unscaled,
 * over the dial at the component's top-left corner.
 */
#include "NeedleVuMeter.h"

#include "FilmStripFrame.h"

// frameHeight divides by numFrames, so numFrames must stay declared before it in the class.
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
    currentFrame = filmStripFrame (numFrames, value);
    repaint();
}

void NeedleVuMeter::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);
    // With frames 50 high, frame 3 starts at y = 150.
    if (currentFrame >= 0 && currentFrame < numFrames)
        g.drawImage (needleStrip, 0, 0, frameWidth, frameHeight, 0, currentFrame * frameHeight, frameWidth, frameHeight, false);
}
