/*
 * Turns a value into a frame index and draws that slice of the strip. Values must come in through
 * setValue, which alone updates currentFrame.
 */
#include "ImgAnimation.h"

#include "FilmStripFrame.h"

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
    // With 5 frames, 0.5 gives 4 x 0.5 = 2, and 1.5 gives 6, limited to 4.
    currentFrame = juce::jlimit (0, numFrames - 1, filmStripFrame (numFrames, v));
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
