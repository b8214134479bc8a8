#pragma once

// A one-line text field with a caption on its left. The field's events leave
// through four callbacks of this component, so an owner never touches the
// juce::TextEditor inside.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TextFieldWithLabel : public juce::Component
{
public:
    // Caption of captionWidth and field of fieldWidth side by side, both height high.
    TextFieldWithLabel (const juce::String& componentId, const juce::String& caption, const juce::String& initialText,
                        int captionWidth, int fieldWidth, int height);

    std::function<void (juce::String)> textChanged;   // full text after every edit
    std::function<void()> returnPressed;
    std::function<void()> escapePressed;
    std::function<void()> focusLost;

    juce::Label label;
    juce::TextEditor editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextFieldWithLabel)
};
