#pragma once

// A full-area overlay for touch-style editing of one value: a caption, a large
// field with a clear button and an OK button, faded in over the parent. Return
// or OK confirms (onTextConfirmed gets the text), Escape or a tap outside the
// field discards the edit. The owner creates it hidden over its own area and
// keeps it as a child; confirming or cancelling only hides it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MobileStyleTextEditor : public juce::Component
{
public:
    // The overlay's field: a text editor with a round clear button at its right end.
    class TextEditorWithClearButton : public juce::TextEditor
    {
    public:
        TextEditorWithClearButton();

        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        juce::Rectangle<float> clearButtonArea;
    };

    MobileStyleTextEditor();
    ~MobileStyleTextEditor() override;

    // show: present the overlay for editing text (caption above it, field width + 20
    // wide and height high); hide: fade out (the other arguments are ignored).
    void ShowHide (bool show, const juce::String& caption = {}, const juce::String& text = {},
                   int width = 0, int height = 0);
    // Delivers the field's text to onTextConfirmed, then hides.
    void ConfirmChange();

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void (juce::String)> onTextConfirmed;

    juce::Label captionLabel;
    TextEditorWithClearButton textEditor;
    std::unique_ptr<juce::TextButton> okButton;

    int maxLength = 0;                    // 0: no limit
    bool upperCase = false;
    juce::String allowedCharacters;       // empty: any character

    static constexpr int fadeMs = 200;
    static constexpr int focusDelayMs = 250;

private:
    void hide();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MobileStyleTextEditor)
};
