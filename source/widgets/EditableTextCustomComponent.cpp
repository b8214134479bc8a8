/*
 * Passes what the user does in a table cell on to the owning KelTableList. The constructor takes
 * the editing mode and the font height from the list once, so a cell built earlier does not follow
 * later changes to them. row and columnId must name the cell on show before events arrive, since
 * selection, the overlay and finished edits are addressed by them.
 */
#include "EditableTextCustomComponent.h"

#include "KelTableList.h"

EditableTextCustomComponent::EditableTextCustomComponent (KelTableList& o) : owner (o)
{
    // In mobile style the double-click is kept free for the overlay. The last false keeps typed
    // text when the editor loses focus.
    setEditable (false, ! owner.mobileStyle, false);
    setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, (float) (owner.table.getRowHeight() - 6))));
}

EditableTextCustomComponent::~EditableTextCustomComponent() = default;

void EditableTextCustomComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    if (owner.mobileStyle && e.getNumberOfClicks() == 2)
    {
        owner.ShowEditField (row, columnId, owner.getCellText ? owner.getCellText (columnId, row) : juce::String());
        return;
    }

    // The label takes the click away from the list, so select the row here.
    if (owner.selectionEnabled)
        owner.table.selectRowsBasedOnModifierKeys (row, e.mods, false);
    juce::Label::mouseUp (e);
}

void EditableTextCustomComponent::textWasEdited()
{
    if (owner.onCellEdited)
        owner.onCellEdited (columnId, row, getText());
}

void EditableTextCustomComponent::editorShown (juce::TextEditor* shownEditor)
{
    const auto bg = owner.tableBackground();
    const auto text = bg.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white;
    shownEditor->setColour (juce::TextEditor::backgroundColourId, bg);
    shownEditor->setColour (juce::TextEditor::textColourId, text);
    shownEditor->setColour (juce::TextEditor::highlightedTextColourId, text);
    shownEditor->setColour (juce::TextEditor::highlightColourId, bg.contrasting (0.8f));
}
