#pragma once

// A table of rows and columns around a juce::TableListBox, which is its own model.
// The owner sets numRows and the getCellText function; the table paints zebra
// rows, lets the user select, sort by clickable columns and edit cells, and
// reports everything through its callback members. Column 1 is always painted
// text; other columns are editable labels unless read-only. In mobile style a
// double click opens the full-area MobileStyleTextEditor overlay instead of
// editing in place. The table owns its TableListBox, look-and-feel, column
// records and overlay; cell components belong to the TableListBox.

#include "MobileStyleTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class KelTableList : public juce::Component,
                     public juce::TableListBoxModel
{
public:
    struct colExtraSpecsStruct
    {
        int columnId = 0;
        juce::String tooltip;
        bool readOnly = false;
    };

    struct CustomColumnComponentStruct
    {
        int columnId = 0;
        std::function<juce::Component* (int row)> factory;
    };

    KelTableList();
    ~KelTableList() override;

    void setRowHeight (int height);
    void setMobileStyle (bool);
    void addColumn (const juce::String& title, int width, bool sortable, const juce::String& tooltip, bool readOnly);
    // The table's background (juce::ListBox::backgroundColourId of table); the edit
    // overlay's colour follows it.
    void setTableBackground (juce::Colour);
    // Opens the mobile edit overlay for one cell (mobile style only).
    void ShowEditField (int row, int columnId, const juce::String& text);

    // Text colour on the table background: the background itself on selected rows,
    // else black or white, whichever contrasts.
    juce::Colour cellTextColour (bool isSelected) const;
    juce::Colour tableBackground() const;
    const colExtraSpecsStruct* specsFor (int columnId) const;

    // juce::Component
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    void colourChanged() override;

    // juce::TableListBoxModel
    int getNumRows() override;
    void selectedRowsChanged (int lastRowSelected) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;

    std::function<void (juce::Component*, int columnId, int row)> onCellComponentUpdated;
    std::function<juce::String (int columnId, int row)> getCellText;
    std::function<void (int columnId, int row, juce::String newText)> onCellEdited;
    std::function<void (int lastRowSelected)> onSelectionChanged;
    std::function<void (int row)> onFirstColumnDoubleClicked;
    std::function<void (int row)> onContextMenu;
    std::function<void (int lastRowSelected)> onDeleteKey;
    std::function<void (int columnId, bool forwards)> onSortOrderChanged;

    std::unique_ptr<MobileStyleTextEditor> editField;
    // Declared before the table, so it outlives it.
    juce::LookAndFeel_V4 tableLookAndFeel;
    juce::TableListBox table;
    juce::Font cellFont { 14.0f };
    int numRows = 0;
    int numColumns = 0;
    bool selectionEnabled = true;
    bool mobileStyle = false;
    bool readOnly = false;
    std::vector<colExtraSpecsStruct> columnSpecs;
    std::vector<CustomColumnComponentStruct> customColumns;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelTableList)
};
