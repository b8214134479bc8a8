// Table list: row colours, cell components, in-place and mobile editing,
// context menu reports.

#include "widgets/EditableTextCustomComponent.h"
#include "widgets/KelTableList.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
// Paints the row background straight into a small image, so colours can be checked without showing
// the table.
juce::Colour rowBackground (KelTableList& table, int row, bool selected)
{
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    {
        // The inner scope ends the Graphics object before the pixel is read, so the drawing is
        // finished by then.
        juce::Graphics g (image);
        table.paintRowBackground (g, row, 4, 4, selected);
    }
    return image.getPixelAt (1, 1);
}

std::unique_ptr<juce::Component> cellComponent (KelTableList& table, int row, int column, bool selected = false)
{
    // The null argument means there is no component to reuse. The caller owns what comes back,
    // which is null for cells the table paints itself.
    return std::unique_ptr<juce::Component> (table.refreshComponentForCell (row, column, selected, nullptr));
}
} // namespace

// A table with four rows and three columns, of which only the second can be edited. Columns are
// counted from 1 and rows from 0. Finished edits are collected in edits as "column/row=text".
class TableList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.setBounds (0, 0, 300, 200);
        table.setRowHeight (24);
        table.addColumn ("Name", 100, true, "the name", false);
        table.addColumn ("Value", 100, false, "edit me", false);
        table.addColumn ("Fixed", 100, false, {}, true);
        table.numRows = 4;
        // The list box caches its row count, so it must be told about the new numRows before a row
        // can be selected.
        table.table.updateContent();
        table.onCellEdited = [this] (int column, int row, juce::String text)
        {
            edits.add (juce::String (column) + "/" + juce::String (row) + "=" + text);
        };
    }

    KelTableList table;
    juce::StringArray edits;
};

TEST_F (TableList, RowsAreZebraStripedAndSelectedRowsContrast)
{
    const auto bg = juce::Colour (0xFF304050u);
    table.table.setColour (juce::ListBox::backgroundColourId, bg);

    // Even rows are the brighter ones, counting from 0.
    EXPECT_EQ (rowBackground (table, 0, false), bg.brighter (0.15f));
    EXPECT_EQ (rowBackground (table, 1, false), bg);
    EXPECT_EQ (rowBackground (table, 2, false), bg.brighter (0.15f));
    EXPECT_EQ (rowBackground (table, 1, true), bg.contrasting (0.85f));

    // With selection off the selected flag is ignored, and row 1 falls back to the plain colour of
    // an odd row.
    table.selectionEnabled = false;
    EXPECT_EQ (rowBackground (table, 1, true), bg);
}

TEST_F (TableList, CellTextContrastsWithTheBackground)
{
    // A selected row is filled with a colour contrasting with the background, so its text takes
    // the background colour itself, as in the third case.
    struct Case { juce::Colour bg; bool selected; juce::Colour text; };
    const std::vector<Case> cases {
        { juce::Colours::black, false, juce::Colours::white },
        { juce::Colour (0xFFE0E0E0u), false, juce::Colours::black },
        { juce::Colour (0xFF304050u), true, juce::Colour (0xFF304050u) },
    };
    for (auto& c : cases)
    {
        table.table.setColour (juce::ListBox::backgroundColourId, c.bg);
        // Column 2 is the one that yields a component; columns 1 and 3 would give null.
        auto cell = cellComponent (table, 0, 2, c.selected);
        ASSERT_NE (cell, nullptr);
        EXPECT_EQ (cell->findColour (juce::Label::textColourId), c.text) << c.bg.toString();
    }
}

TEST_F (TableList, DefaultCellTextAndRowHeights)
{
    KelTableList fresh;
    EXPECT_EQ (fresh.getCellText (1, 0), "0x1");
    // The arguments are column, then row, but the default text puts the row first: column 2 of row
    // 3 reads "3x2".
    EXPECT_EQ (fresh.getCellText (2, 3), "3x2");

    struct Case { int height, rowHeight; float font; };
    // The font is 0.8 of the row height but at least 8: 30 gives 24, while 5 would give 4 and is
    // raised. A height of 0 becomes a row of 1 pixel.
    for (auto c : { Case { 5, 5, 8.0f }, Case { 0, 1, 8.0f }, Case { 30, 30, 24.0f } })
    {
        fresh.setRowHeight (c.height);
        EXPECT_EQ (fresh.table.getRowHeight(), c.rowHeight) << c.height;
        EXPECT_FLOAT_EQ (fresh.cellFont.getHeight(), c.font) << c.height;
    }
}

TEST_F (TableList, FirstAndReadOnlyColumnsArePaintedOthersAreEditableLabels)
{
    EXPECT_EQ (cellComponent (table, 0, 1), nullptr);
    EXPECT_EQ (cellComponent (table, 0, 3), nullptr);

    auto cell = cellComponent (table, 2, 2);
    auto* label = dynamic_cast<EditableTextCustomComponent*> (cell.get());
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "2x2");
    EXPECT_EQ (label->getTooltip(), "edit me");
    EXPECT_TRUE (label->isEditableOnDoubleClick());
    EXPECT_FALSE (label->isEditableOnSingleClick());

    // Reused for another row: same component, new row and text.
    auto* reused = table.refreshComponentForCell (3, 2, false, cell.get());
    // Getting the same pointer back also means that cell remains the only owner.
    EXPECT_EQ (reused, cell.get());
    EXPECT_EQ (label->row, 3);
    EXPECT_EQ (label->getText(), "3x2");

    table.readOnly = true;
    // An existing cell picks up readOnly only when it is refreshed. It then lets clicks through to
    // the row behind it.
    table.refreshComponentForCell (3, 2, false, cell.get());
    bool self = true, children = true;
    label->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST_F (TableList, InPlaceEditReachesOnCellEdited)
{
    auto cell = cellComponent (table, 1, 2);
    auto* label = dynamic_cast<EditableTextCustomComponent*> (cell.get());
    ASSERT_NE (label, nullptr);
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colours::black);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colours::white);
    editor->setText ("typed");
    // Passing false keeps the typed text instead of discarding it, and that is what triggers the
    // report.
    label->hideEditor (false);
    EXPECT_EQ (edits, juce::StringArray { "2/1=typed" });
}

TEST_F (TableList, ClickOnAnEditableCellSelectsItsRow)
{
    auto cell = cellComponent (table, 2, 2);
    // The cell receives the click instead of the row behind it, so it has to select the row
    // itself.
    cell->mouseUp (at (*cell, 3, 3));
    EXPECT_TRUE (table.table.isRowSelected (2));

    // Not after a drag.
    Mouse dragged { { 3, 3 } };
    dragged.dragged = true;
    auto other = cellComponent (table, 3, 2);
    other->mouseUp (mouseEvent (*other, dragged));
    EXPECT_FALSE (table.table.isRowSelected (3));
}

TEST_F (TableList, MobileStyleEditsThroughTheOverlayOnDoubleClick)
{
    table.setMobileStyle (true);
    // The overlay exists only in mobile style: switching it on creates the field hidden over the
    // table, and switching it off at the end destroys it.
    ASSERT_NE (table.editField, nullptr);
    EXPECT_FALSE (table.editField->isVisible());
    EXPECT_EQ (table.editField->getBounds(), table.table.getBounds());

    auto cell = cellComponent (table, 1, 2);
    auto* label = dynamic_cast<EditableTextCustomComponent*> (cell.get());
    ASSERT_NE (label, nullptr);
    // The label's own editor is turned off, or a double click would open it as well as the
    // overlay.
    EXPECT_FALSE (label->isEditableOnDoubleClick());

    label->mouseUp (at (*label, 3, 3));
    EXPECT_FALSE (table.editField->isVisible());   // a single click does not edit

    Mouse twice { { 3, 3 } };
    twice.clicks = 2;
    label->mouseUp (mouseEvent (*label, twice));
    EXPECT_TRUE (table.editField->isVisible());
    // The caption joins the first column's text in the same row, "1x1", with the column's name.
    // The field itself starts with the cell's own text, "1x2".
    EXPECT_EQ (table.editField->captionLabel.getText(), "1x1 - Value: ");
    EXPECT_EQ (table.editField->textEditor.getText(), "1x2");
    EXPECT_EQ (table.editField->textEditor.getWidth(), 120);   // column width + 20

    // Changing the text reports nothing yet; the edit is delivered by the OK button, which also
    // hides the overlay.
    table.editField->textEditor.setText ("42", false);
    table.editField->okButton->onClick();
    EXPECT_EQ (edits, juce::StringArray { "2/1=42" });
    EXPECT_FALSE (table.editField->isVisible());

    table.setMobileStyle (false);
    EXPECT_EQ (table.editField, nullptr);
}

TEST_F (TableList, RightClickReportsTheSelectedRowOrMinusOne)
{
    std::vector<int> reports;
    table.onContextMenu = [&] (int row) { reports.push_back (row); };

    // The same position serves both right clicks, so the change from -1 to 2 shows that the report
    // follows the selection and not the row under the mouse.
    Mouse right { { 10, 40 } };
    right.mods = rightButton();
    table.mouseUp (mouseEvent (table, right));
    table.table.selectRow (2);
    table.mouseUp (mouseEvent (table, right));
    table.mouseUp (at (table, 10, 40));   // a left click reports nothing
    right.dragged = true;
    table.mouseUp (mouseEvent (table, right));   // nor does a dragged right click
    EXPECT_EQ (reports, (std::vector<int> { -1, 2 }));
}

TEST_F (TableList, ModelEventsReachTheirCallbacks)
{
    // One log for all callbacks, so the final comparison checks their order and also that nothing
    // extra was reported.
    juce::StringArray log;
    table.onSelectionChanged = [&] (int r) { log.add ("sel " + juce::String (r)); };
    table.onFirstColumnDoubleClicked = [&] (int r) { log.add ("dbl " + juce::String (r)); };
    table.onDeleteKey = [&] (int r) { log.add ("del " + juce::String (r)); };
    table.onSortOrderChanged = [&] (int c, bool f) { log.add ("sort " + juce::String (c) + (f ? "+" : "-")); };

    table.table.selectRow (1);
    table.cellDoubleClicked (1, 2, at (table, 0, 0));   // only column 1 reports
    table.cellDoubleClicked (1, 1, at (table, 0, 0));
    table.deleteKeyPressed (1);
    // Sorting backwards is logged as "-", which gives "sort 1-".
    table.table.getHeader().setSortColumnId (1, false);
    pump (30);   // the header reports sort changes asynchronously
    EXPECT_EQ (log.joinIntoString ("|"), "sel 1|dbl 1|del 1|sort 1-");
}
