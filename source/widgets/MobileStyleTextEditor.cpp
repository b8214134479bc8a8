/*
 * Runs an edit from presentation to result: ShowHide configures the caption, field and OK button
 * anew each time and fades the overlay in, and the edit then ends in ConfirmChange or directly in
 * hide. Only ConfirmChange hands the text out, before hiding. The limits, the upper-case flag and
 * the look-and-feel background are read during ShowHide, so they must be set before it is called.
 * The overlay also needs its own size by then, because the children are placed relative to it.
 */
#include "MobileStyleTextEditor.h"

namespace
{
juce::Colour contrastingBlackOrWhite (juce::Colour background)
{
    // A brightness of exactly 0.5 counts as light and gives black.
    return background.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white;
}
} // namespace

//==============================================================================
MobileStyleTextEditor::TextEditorWithClearButton::TextEditorWithClearButton()
{
    setPasswordCharacter (0);
}

void MobileStyleTextEditor::TextEditorWithClearButton::resized()
{
    // A square with a 6 pixel margin at the right end: a field 300 by 40 gives a side of 28 from x
    // = 266 to 294. Fields lower than 12 pixels get an empty area.
    const auto s = (float) juce::jmax (getHeight() - 12, 0);
    clearButtonArea = { (float) (getWidth() - getHeight() + 6), 6.0f, s, s };
    juce::TextEditor::resized();
}

void MobileStyleTextEditor::TextEditorWithClearButton::paint (juce::Graphics& g)
{
    // The circle's colour contrasts with the field and the cross's with the circle: a black field
    // gives white at about 35% opacity and a black cross.
    const auto button = contrastingBlackOrWhite (findColour (juce::TextEditor::backgroundColourId));
    g.setColour (button.withAlpha ((juce::uint8) 0x59));
    g.fillEllipse (clearButtonArea);

    g.setColour (contrastingBlackOrWhite (button));
    // The inset is at most half the button, so the cross shrinks to a point instead of turning
    // inside out: side 28 leaves 18, side 8 leaves 0.
    const auto cross = clearButtonArea.reduced (juce::jmin (5.0f, clearButtonArea.getWidth() / 2),
                                                juce::jmin (5.0f, clearButtonArea.getHeight() / 2));
    g.drawLine ({ cross.getTopLeft(), cross.getBottomRight() }, 1.5f);
    g.drawLine ({ cross.getTopRight(), cross.getBottomLeft() }, 1.5f);

    juce::TextEditor::paint (g);
}

void MobileStyleTextEditor::TextEditorWithClearButton::mouseUp (const juce::MouseEvent& e)
{
    if (clearButtonArea.toNearestInt().contains (e.getPosition()))
        setText ({}, false);
    juce::TextEditor::mouseUp (e);
}

//==============================================================================
MobileStyleTextEditor::MobileStyleTextEditor()
{
    setColour (juce::Label::backgroundColourId, juce::Colours::black);
    setColour (juce::Label::textColourId, juce::Colours::white);
    addChildComponent (captionLabel);
    addChildComponent (textEditor);
}

MobileStyleTextEditor::~MobileStyleTextEditor()
{
    // The animator may still be fading this component; false stops it without jumping to the final
    // state.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
}

void MobileStyleTextEditor::ShowHide (bool show, const juce::String& caption, const juce::String& text, int width, int height)
{
    if (! show)
    {
        hide();
        return;
    }

    // 85% of the field height, so a height of 40 gives a 34 high font for both caption and field.
    const juce::Font font (0.85f * (float) height);

    captionLabel.setVisible (true);
    captionLabel.setText (caption, juce::dontSendNotification);
    captionLabel.setSize ((int) std::ceil (font.getStringWidthFloat (caption)), height);
    captionLabel.setFont (font);
    captionLabel.setCentreRelative (0.5f, 0.05f);
    // Clicks on the caption fall through to the overlay, whose mouseUp treats them as a tap
    // outside the field.
    captionLabel.setInterceptsMouseClicks (false, false);

    textEditor.setVisible (true);
    // The true argument gives the editor ownership of the filter, so the one from the previous
    // showing is released when this replaces it.
    textEditor.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maxLength, allowedCharacters), true);
    textEditor.setSelectAllWhenFocused (true);
    textEditor.setFont (font);
    textEditor.setSize (width + 20, height);
    // setCentreRelative uses the current size, so setSize has to come first. The centre sits left
    // of the middle to leave room for the OK button: in an overlay 1000 wide, a field 320 wide
    // spans 300 to 620 and the button 625 to 705.
    textEditor.setCentreRelative (0.46f, 0.16f);
    // Taken from the look-and-feel, so a colour set on the overlay itself changes its own fill but
    // not the field.
    const auto background = getLookAndFeel().findColour (juce::Label::backgroundColourId);
    textEditor.setColour (juce::TextEditor::backgroundColourId, background);
    textEditor.setColour (juce::TextEditor::textColourId, contrastingBlackOrWhite (background));
    textEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFF3399FFu));

    textEditor.onReturnKey = [this] { ConfirmChange(); };
    textEditor.onEscapeKey = [this] { hide(); };
    if (upperCase)
        textEditor.onTextChange = [this]
        {
            // Keep the caret where it was: replacing the text would move it to the end.
            const auto caret = textEditor.getCaretPosition();
            // Sent without notification; otherwise this handler would trigger itself again.
            textEditor.setText (textEditor.getText().toUpperCase(), false);
            textEditor.setCaretPosition (caret);
        };
    else
        textEditor.onTextChange = nullptr;

    // No change message here either, so the initial text appears as given, even with upperCase
    // set, until the first edit.
    textEditor.setText (text, false);

    // The overlay can be deleted before the delay ends, and the safe pointer then turns the
    // callback into a no-op. The delay of 250 ms outlasts the 200 ms fade.
    juce::Component::SafePointer<MobileStyleTextEditor> self (this);
    juce::Timer::callAfterDelay (focusDelayMs, [self]
    {
        if (self != nullptr)
        {
            self->textEditor.setVisible (true);
            self->textEditor.grabKeyboardFocus();
        }
    });

    // Assigning a new button destroys the one from the previous showing, which also removes it
    // from the overlay.
    okButton = std::make_unique<juce::TextButton> ("OK");
    addAndMakeVisible (*okButton);
    okButton->setBounds (textEditor.getRight() + 5, textEditor.getY(), 80, textEditor.getHeight());
    okButton->onClick = [this] { ConfirmChange(); };
    okButton->setColour (juce::TextButton::buttonColourId, background);

    juce::Desktop::getInstance().getAnimator().fadeIn (this, fadeMs);
}

void MobileStyleTextEditor::ConfirmChange()
{
    // The callback must not delete the overlay, since hide still runs on it afterwards.
    if (onTextConfirmed)
        onTextConfirmed (textEditor.getText());
    hide();
}

void MobileStyleTextEditor::hide()
{
    // Fades a snapshot proxy, so the real component can be hidden at once. This has to precede
    // setVisible, after which isShowing would be false and no fade would start.
    if (isShowing())
        juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);
    setVisible (false);
}

void MobileStyleTextEditor::mouseUp (const juce::MouseEvent& e)
{
    // The field's bounds are in overlay coordinates, so the event is converted before the
    // comparison.
    if (textEditor.getBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;
    hide();
}

void MobileStyleTextEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::Label::backgroundColourId));
}
