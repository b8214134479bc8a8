/*
 * Presents a reusable message panel, animates it with a timer and reports how the user left it.
 * Show resets the state and starts or stops the timer; each tick changes progress in
 * advanceAnimation, and paint derives the bar or the pendulum from it. The buttons and keys go
 * through finish, which closes and then reports, while a drained countdown calls Close directly.
 * The size must be set before the constructor places the Cancel button and works out progressStep.
 */
#include "KelDialogWindow.h"

KelDialogWindow::KelDialogWindow (bool isDraggable, bool optionFlag)
    : draggable (isDraggable), option (optionFlag)
{
    setSize (400, 200);
    addKeyListener (this);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (okButton);
    cancelButton.setBounds (getWidth() - 160, getHeight() - 40, 120, 30);
    addChildComponent (cancelButton);
    // Whole-number division: 400 / 150 gives 2 pixels a tick, so the countdown needs 200 ticks of
    // 25 ms, about 5 seconds.
    progressStep = (float) (getWidth() / 150);

    okButton.onMouseUp = [this] (const juce::MouseEvent&) { finish (true); };
    cancelButton.onMouseUp = [this] (const juce::MouseEvent&) { finish (false); };

    setVisible (false);
}

KelDialogWindow::~KelDialogWindow()
{
    stopTimer();
    removeKeyListener (this);
}

void KelDialogWindow::Show (const juce::String& newTitle, const juce::String& newMessage, int newMode,
                            juce::Colour background, bool withCancel, bool modal)
{
    title = newTitle;
    message = newMessage;
    mode = newMode;
    backgroundColour = background;
    progress = 0.0f;

    cancelButton.setVisible (withCancel);
    // The pendulum swings through the middle of the button row: a busy box has no
    // OK button and ends by Close, Escape or Cancel.
    okButton.setVisible (mode != pendulum);
    if (withCancel)
        okButton.setBounds (40, getHeight() - 40, 120, 30);
    else
        okButton.setBounds ((getWidth() - 120) / 2, getHeight() - 40, 120, 30);

    if (auto* parent = getParentComponent())
        setCentrePosition (parent->getLocalBounds().getCentre());

    // A fade left over from an earlier Close must not go on hiding the box, and a fade that has
    // finished leaves the box at alpha 0, hence the reset to full opacity.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    setAlpha (1.0f);
    setVisible (true);
    toFront (true);
    if (modal)
        enterModalState (true);

    if (mode == countdown || mode == pendulum)
        startTimer (tickIntervalMs);
    else
        stopTimer();
    repaint();
}

void KelDialogWindow::finish (bool confirmed)
{
    // Closing comes first so that onClose can call Show again at once; the other way round, Close
    // would hide the newly presented box.
    Close();
    if (onClose)
        onClose (confirmed);
}

void KelDialogWindow::Close()
{
    {
        const juce::MessageManagerLock lock;
        if (lock.lockWasGained())
        {
            if (isShowing())
            {
                // The animator fades a snapshot of the box, so the box itself can be hidden right
                // away and takes no more clicks during the 150 ms.
                juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), 0.0f, 150,
                                                                             true, 1.0, 1.0);
                setVisible (false);
            }
            // Kept outside the isShowing test: a modal box whose parent is hidden must leave the
            // modal state too. Passing false also finds the box when another modal component is in
            // front of it.
            if (isCurrentlyModal (false))
                exitModalState (0);
        }
    }
    if (isTimerRunning())
        stopTimer();
}

//==============================================================================
void KelDialogWindow::paint (juce::Graphics& g)
{
    const float width = (float) getWidth(), height = (float) getHeight();

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 5.0f);

    g.setColour (juce::Colour (0xFFA0A0A0));
    g.fillRoundedRectangle (2.0f, 2.0f, width - 4.0f, 30.0f, 5.0f);

    g.setColour (juce::Colour (0xFFFAFAFA));
    g.setFont (22.0f);
    g.drawText (title, juce::Rectangle<float> (6.0f, 4.0f, width - 12.0f, 30.0f),
                juce::Justification::centredLeft, true);

    if (mode == countdown)
    {
        g.setColour (juce::Colour (0x80FFFFFF));
        if (width - progress > 0.0f)
            g.fillRoundedRectangle (2.0f, 2.0f, width - progress, 30.0f, 5.0f);
    }
    else if (mode == pendulum)
    {
        // progress is the swing's phase in radians. In the 400 x 200 box the bob moves between x =
        // 160 and 240 around the middle at 200; the squared sine lifts it on both sides, from y =
        // 180 at the lowest point to 170 at the ends.
        const float s = std::sin (progress);
        const float bobX = (0.2f * s + 1.0f) * (width * 0.5f);
        const float bobY = (height - 20.0f) - 10.0f * s * s;
        g.drawLine ((float) (getWidth() / 2), 100.0f, bobX, bobY, 5.0f);
        g.fillEllipse (bobX - 20.0f, bobY - 20.0f, 40.0f, 40.0f);
    }

    g.setColour (juce::Colour (0xFFFAFAFA));
    g.setFont (16.0f);
    if (message.isNotEmpty())
        g.drawMultiLineText (message, 10, 60, getWidth() - 20, juce::Justification (9), 0.0f);
}

void KelDialogWindow::advanceAnimation()
{
    if (mode == pendulum)
    {
        progress += 0.2f;
        // Taking off a full turn keeps the phase within -pi to pi without a visible jump: 3.2
        // becomes about -3.08, which has the same sine. One swing there and back lasts about 31
        // ticks.
        if (progress > juce::MathConstants<float>::pi)
            progress -= juce::MathConstants<float>::twoPi;
        repaint();
    }
    else if (mode == countdown)
    {
        progress += progressStep;
        if (progress >= (float) getWidth())
        {
            stopTimer();
            Close();
        }
        repaint();
    }
}

void KelDialogWindow::timerCallback()
{
    advanceAnimation();
}

//==============================================================================
void KelDialogWindow::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != nullptr)
        e.eventComponent->toFront (true);
    if (draggable)
        dragger.startDraggingComponent (this, e);
}

void KelDialogWindow::mouseDrag (const juce::MouseEvent& e)
{
    if (draggable)
        dragger.dragComponent (this, e, nullptr);
}

bool KelDialogWindow::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    const bool plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    if (plain && key.getKeyCode() == juce::KeyPress::returnKey)
        finish (true);
    else if (plain && key.getKeyCode() == juce::KeyPress::escapeKey)
        finish (false);
    // False even for Return and Escape, so the key travels on to the other handlers after the box
    // has acted on it.
    return false;
}
