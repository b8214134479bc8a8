/*
 * Lays out a caption and a text editor once, at construction, and forwards the editor's events to
 * the owner's callbacks.
 */
#include "TextFieldWithLabel.h"

TextFieldWithLabel::TextFieldWithLabel (const juce::String& componentId, const juce::String& caption,
                                        const juce::String& initialText, int captionWidth, int fieldWidth, int height)
    : label ("lbl_" + componentId, caption),
      editor ("txe_" + componentId, 0)
{
    setSize (captionWidth + fieldWidth, height);
    setComponentID (componentId);

    // A height of 24 gives a font of 18; below 14 it stays at 8.
    const juce::Font font ((float) juce::jmax (height - 6, 8));

    label.setBounds (0, 0, captionWidth, height);
    label.setFont (font);
    addAndMakeVisible (label);

    editor.setBounds (captionWidth, 0, fieldWidth, height);
    // TextEditor applies a font to text inserted afterwards, so this comes before setText.
    editor.setFont (font);
    editor.setScrollbarsShown (false);
    editor.setText (initialText, true);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::lightblue);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::white);
    addAndMakeVisible (editor);

    // Each callback is tested when its event fires, so the owner may set it after construction or
    // leave it empty.
    editor.onTextChange = [this] { if (textChanged) textChanged (editor.getText()); };
    editor.onReturnKey  = [this] { if (returnPressed) returnPressed(); };
    editor.onEscapeKey  = [this] { if (escapePressed) escapePressed(); };
    editor.onFocusLost  = [this] { if (focusLost) focusLost(); };
}
