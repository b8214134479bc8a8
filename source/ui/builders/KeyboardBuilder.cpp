// Layout type Keyboard.

#include "LayoutTypeBuilders.h"

#include "ui/PluginUI.h"

namespace layout
{
void buildKeyboard (ControlBuildContext& c)
{
    // MIDI notes are 0..127; the keyboard indexes its key tables with them.
    const auto startNote = juce::jlimit (0, 127, c.integer (attr::StartNote));
    const auto endNote = juce::jlimit (startNote, 127, c.integer (attr::EndNote));
    const auto channel = juce::jlimit (1, 16, c.integer (attr::Channel));
    const auto scroll = c.boolean (attr::Scroll, false);
    const auto white = c.colour (attr::WhiteColor);
    // At least one white key across the width: 0 would make the keys infinitely wide.
    const auto visibleNotes = juce::jmax (1, c.integer (attr::VisibleNotes, 15));

    auto& keyboard = c.adopt (c.ui.keyboards, std::make_unique<MidiKeyboardWithOverlays> (
                                             c.ui.keyboardState, juce::KeyboardComponentBase::horizontalKeyboard));
    c.ui.keyboardState.addListener (&c.ui);
    keyboard.setComponentID (c.v.id);
    ControlBuildContext::setBounds (keyboard, c.v.x, c.v.y, c.v.w, c.v.h);

    keyboard.setAvailableRange (startNote, endNote);
    keyboard.setScrollButtonsVisible (scroll);

    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, white);
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colours::transparentWhite);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, white.darker (0.4f));
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId,
                        white.darker (0.4f).withAlpha ((juce::uint8) 0xBF));

    keyboard.setMidiChannel (channel);
    // Display exactly the keyboard's own channel: bit (channel - 1).
    keyboard.setMidiChannelsToDisplay (1 << (channel - 1));

    const auto keyWidth = (float) c.v.w / (float) visibleNotes;
    keyboard.setKeyWidth (keyWidth);
    keyboard.setScrollButtonWidth (juce::jmax (1, (int) (keyWidth * 0.5f)));
    keyboard.setBlackNoteLengthProportion (0.61f);
    keyboard.setLowestVisibleKey (60);
}
} // namespace layout
