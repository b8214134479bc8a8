/*
 * Turns drags, arrow clicks and owner values into a frame number, then slides the strip until that
 * frame fills the view. Input scrolls the strip or sets currentFrame, and the timer then calls
 * settle() to start the animation. The animation moves stripView, so the viewport calls
 * visibleAreaChanged, which works out currentFrame again from the scroll position.
 * reportNextChange decides whether such a change reaches onFrameChanged.
 */
#include "KelImageSlideSelector.h"

KelImageSlideSelector::KelImageSlideSelector (const juce::Image& strip, int frames)
    : juce::Viewport (juce::String()),
      numFrames (juce::jmax (1, frames))   // fewer than one frame would divide by zero: one frame
{
    stopTimer();
    if (! strip.isValid())
        return;

    frameWidth = strip.getWidth() / numFrames;
    frameHeight = strip.getHeight();
    setSize (frameWidth, frameHeight);

    stripView.setImage (strip);
    stripView.setSize (strip.getWidth(), strip.getHeight());
    setViewedComponent (&stripView, false);
    setScrollBarsShown (false, false, true, true);
    setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    // stripView lies over the viewport and receives the mouse events itself, so the selector has
    // to listen to its children.
    addMouseListener (this, true);
}

KelImageSlideSelector::~KelImageSlideSelector()
{
    stopTimer();
    animator.cancelAllAnimations (false);
    removeMouseListener (this);
    setViewedComponent (nullptr, false);
}

double KelImageSlideSelector::normalisedPosition (int frame) const
{
    return numFrames > 1 ? (double) frame / (double) (numFrames - 1) : 0.0;
}

void KelImageSlideSelector::mouseDown (const juce::MouseEvent&)
{
    if (animator.isAnimating())
        animator.cancelAllAnimations (false);
}

void KelImageSlideSelector::mouseDrag (const juce::MouseEvent&)
{
    reportNextChange = true;
}

void KelImageSlideSelector::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
    {
        reportNextChange = true;
        startTimer (settleDelayMs);
        return;
    }

    // The event may come from stripView, whose origin scrolls, so x is converted to the viewport's
    // own coordinates.
    const auto x = e.getEventRelativeTo (this).position.x;
    const auto doubleClick = e.getNumberOfClicks() == 2;

    if (x < (float) arrowZone && currentFrame > 0)
    {
        // A double-click arrives as two releases: from frame 3 the first gives 2, the second 0.
        currentFrame = doubleClick ? 0 : currentFrame - 1;
        reportNextChange = false;
        startTimer (jumpDelayMs);
        return;
    }

    if (x > (float) (getWidth() - arrowZone) && currentFrame < numFrames - 1)
    {
        currentFrame = doubleClick ? numFrames - 1 : currentFrame + 1;
        reportNextChange = false;
        startTimer (jumpDelayMs);
        return;
    }

    if (onFrameClicked)
    {
        onFrameClicked (currentFrame);
    }
    else
    {
        reportNextChange = true;
        startTimer (settleDelayMs);
    }
}

void KelImageSlideSelector::visibleAreaChanged (const juce::Rectangle<int>&)
{
    const auto w = getWidth();
    if (w > 0)
    {
        // Nearest frame: with a width of 200, a position of 290 gives 1 and 310 gives 2.
        const auto f = juce::roundToInt ((float) getViewPositionX() / (float) w);
        if (f != currentFrame)
        {
            currentFrame = f;
            if (reportNextChange && onFrameChanged)
            {
                reportNextChange = false;
                onFrameChanged (f);
            }
        }
    }

    // Each movement restarts the wait, and none runs while a drag holds the strip; mouseUp starts
    // it then.
    stopTimer();
    if (! isCurrentlyScrollingOnDrag())
        startTimer (settleDelayMs);
}

void KelImageSlideSelector::timerCallback()
{
    settle();
}

void KelImageSlideSelector::settle()
{
    stopTimer();
    if (animator.isAnimating())
        return;
    // Frame 2 at width 200 puts the strip's left edge at -400; the slide starts fast and slows to
    // a stop.
    animator.animateComponent (&stripView,
                               { -(getWidth() * currentFrame), 0, stripView.getWidth(), stripView.getHeight() },
                               1.0f, slideMs, false, 2.0, 0.0);
}

void KelImageSlideSelector::setValue (float value)
{
    const auto f = (double) (numFrames - 1) * (double) value;
    // With 5 frames, 0.5 gives 2 and 0.99 gives 3. The clamp comes before the cast because
    // converting a double beyond int's range is undefined.
    const auto target = std::isfinite (f) ? (int) juce::jlimit (-1.0e9, 1.0e9, f) : 0;
    if (target == currentFrame)
        return;
    currentFrame = target;
    reportNextChange = false;
    startTimer (jumpDelayMs);
}

void KelImageSlideSelector::paintOverChildren (juce::Graphics& g)
{
    if (! showArrows)
        return;
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (arrowColour);
    if (currentFrame < numFrames - 1)
        g.drawArrow ({ w - (float) arrowZone, h / 2, w, h / 2 }, 0.0f, 0.25f * h, (float) arrowZone);
    if (currentFrame > 0)
        g.drawArrow ({ (float) arrowZone, h / 2, 0.0f, h / 2 }, 0.0f, 0.25f * h, (float) arrowZone);
}
