/*
 * Paints the switch and moves its lever, whose place follows from two numbers: leverStart, the end
 * it leaves, and leverPosition, the share of the way done. mouseUp() flips the toggle state, sets
 * both numbers for a slide and starts the timer, whose ticks run advanceLever() until the way is
 * done. buttonStateChanged() serves state changes outside a click by putting the lever straight at
 * its resting place.
 */
#include "KelRockerSwitch.h"

KelRockerSwitch::KelRockerSwitch (const juce::String& buttonName)
    : juce::ToggleButton (buttonName)
{
    setColours (juce::Colours::transparentBlack, juce::Colour (0xFFA0A0A0), juce::Colours::black);
}

KelRockerSwitch::~KelRockerSwitch()
{
    stopTimer();
}

void KelRockerSwitch::setColours (juce::Colour background, juce::Colour switchCol, juce::Colour textCol)
{
    backgroundColour = background;
    switchColour = switchCol;
    textColour = textCol;
    repaint();
}

void KelRockerSwitch::setCornerRadius (float radius)
{
    cornerRadius = radius;
    repaint();
}

void KelRockerSwitch::setFullSize (bool shouldSpanWidth)
{
    fullSize = shouldSpanWidth;
    repaint();
}

int KelRockerSwitch::getBodyWidth() const
{
    return fullSize ? getWidth() : 80;
}

float KelRockerSwitch::getLeverX() const
{
    const int half = fullSize ? getWidth() / 2 : 40;
    // leverStart is 0 when turning on and 1 when turning off, so the same rise of leverPosition
    // from 0 to 1 moves the lever right or left: with half 40, position 1 gives 40 for on and 0
    // for off.
    return std::abs (leverPosition - leverStart) * (float) half;
}

float KelRockerSwitch::getCaptionFontHeight() const
{
    return juce::jmin (0.75f * (float) getHeight(), 15.0f);
}

juce::Path KelRockerSwitch::getShape() const
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, (float) getBodyWidth(), (float) getHeight(), cornerRadius);
    return p;
}

void KelRockerSwitch::paint (juce::Graphics& g)
{
    const float H = (float) getHeight();
    const float w = (float) getBodyWidth();
    const float h = (float) (fullSize ? getWidth() / 2 : 40);

    g.setFont (getCaptionFontHeight());
    // A disabled switch (or one inside a disabled parent) draws at half opacity.
    const float alpha = isEnabled() ? 1.0f : 0.5f;

    g.setColour (backgroundColour.withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (0.0f, 0.0f, w, H, cornerRadius);

    const auto fg = switchColour.withMultipliedAlpha (alpha);
    g.setColour (fg);
    // The 2 pixel line is centred on its path, so the inset of 1 keeps it whole inside the body.
    if (cornerRadius > 0.0f)
        g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, H - 2.0f, cornerRadius, 2.0f);
    else
        g.drawRect (0.0f, 0.0f, w, H, 1.0f);

    g.drawText (onLabel, juce::Rectangle<float> (0.0f, 0.0f, h, H), juce::Justification::centred, true);
    g.drawText (offLabel, juce::Rectangle<float> (h, 0.0f, h, H), juce::Justification::centred, true);

    // Drawn last so that it covers one of the captions.
    g.fillRoundedRectangle (getLeverX(), 0.0f, h, H, cornerRadius);
}

void KelRockerSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    setToggleState (! getToggleState(), juce::sendNotification);   // click and state notifications
    // A click during a slide starts again from the end the new state leaves, not from where the
    // lever stands.
    leverPosition = 0.0f;
    leverStart = getToggleState() ? 0.0f : 1.0f;
    if (! isTimerRunning())
        startTimer (tickIntervalMs);
}

void KelRockerSwitch::buttonStateChanged()
{
    // During a click the button is still down when the state flips: the animation
    // alone moves the lever then.
    if (getState() == juce::Button::buttonDown || isTimerRunning())
        return;
    leverStart = getToggleState() ? 0.0f : 1.0f;
    leverPosition = 1.0f;
    repaint();
}

void KelRockerSwitch::advanceLever()
{
    // Steps of 2/9 reach 8/9 after four ticks and pass 1 on the fifth, where the clamp ends the
    // slide.
    leverPosition += leverStep;
    if (leverPosition >= 1.0f)
    {
        leverPosition = 1.0f;
        stopTimer();
    }
    repaint();
}

void KelRockerSwitch::timerCallback()
{
    advanceLever();
}
