#pragma once

// The in-panel message box: a 400 x 200 rounded panel drawn inside its parent with
// a title strip, a message, OK and (optionally) Cancel. Mode 1 adds a countdown bar
// over the title strip that closes the box when it has drained (without a result);
// mode 4 swings a pendulum as a busy indicator. Return / OK report true, Escape /
// Cancel report false through onClose. Close fades the box out and may be called
// from any thread.
//
// The box starts hidden; its owner adds it to a parent and presents it with Show.

#include <juce_gui_basics/juce_gui_basics.h>

#include "SquareButton.h"

#include <functional>

class KelDialogWindow : public juce::Component,
                        public juce::KeyListener,
                        private juce::Timer
{
public:
    enum Mode
    {
        noAnimation = -1,
        countdown = 1,
        pendulum = 4
    };

    // isDraggable: the box can be moved with the mouse. option: kept for the caller
    // (getOption); nothing in the box depends on it.
    KelDialogWindow (bool isDraggable, bool option);
    ~KelDialogWindow() override;

    // Presents the box centred in its parent (when it has one): sets the texts, the
    // mode and the fill, shows Cancel only when withCancel and OK in every mode but
    // the pendulum, restarts the animation and, when modal, enters the modal state.
    void Show (const juce::String& title, const juce::String& message, int mode,
               juce::Colour background, bool withCancel = false, bool modal = false);

    // Fades the box out, leaves the modal state and stops the animation. Safe to call
    // from any thread (it takes the message thread lock).
    void Close();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    // One animation tick; the timer calls it every tickIntervalMs while presented.
    void advanceAnimation();
    bool isAnimating() const { return isTimerRunning(); }

    bool getOption() const noexcept { return option; }

    std::function<void (bool)> onClose;

    SquareButton okButton { "OK" };
    SquareButton cancelButton { "Cancel" };
    int mode = -1;
    juce::String title;
    juce::String message;
    juce::Colour backgroundColour { 0x00000000 };
    bool draggable = false;
    float progress = 0.0f;
    float progressStep = 0.0f;

    static constexpr int tickIntervalMs = 25;

private:
    void timerCallback() override;
    void finish (bool confirmed);

    bool option = false;
    juce::ComponentDragger dragger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelDialogWindow)
};
