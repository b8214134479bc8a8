#pragma once

// The editable cell of a KelTableList: a label edited in place on double-click,
// or, in mobile style, opening the table's edit overlay on double-click. Every
// finished edit goes to the table's onCellEdited.

#include <juce_gui_basics/juce_gui_basics.h>

class KelTableList;

class EditableTextCustomComponent : public juce::Label
{
public:
    explicit EditableTextCustomComponent (KelTableList& owner);
    ~EditableTextCustomComponent() override;

    void mouseUp (const juce::MouseEvent&) override;
    void textWasEdited() override;
    void editorShown (juce::TextEditor*) override;

    KelTableList& owner;
    int row = 0;
    int columnId = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableTextCustomComponent)
};
