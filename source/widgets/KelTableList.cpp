/*
 * Shows a table whose contents come from callbacks: the class is the table's model, reads texts
 * through getCellText and passes selection, sorting, editing and key events on to its callback
 * members. addColumn() numbers the columns from 1, and column 1 is special: it has no in-place
 * editing, names the row in the edit caption and reports double clicks. refreshComponentForCell()
 * decides how a cell appears: read-only columns are drawn by paintCell(), custom columns use their
 * factory, the rest get an editable label. setMobileStyle() adds an edit field laid over the
 * table, which ShowEditField() opens.
 */
#include "KelTableList.h"

#include "EditableTextCustomComponent.h"

namespace
{
juce::Colour blackOrWhiteOn (juce::Colour background)
{
    return background.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white;
}
} // namespace

KelTableList::KelTableList()
    : table ({}, this)
{
    // Default text until a caller sets its own: row 3, column 2 gives "3x2".
    getCellText = [] (int columnId, int row) { return juce::String (row) + "x" + juce::String (columnId); };
    onCellEdited = [] (int, int, juce::String) {};

    tableLookAndFeel.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xFFA0A0A0u));
    table.setLookAndFeel (&tableLookAndFeel);
    addAndMakeVisible (table);

    // True includes nested children, so a right click on a cell reaches mouseUp().
    addMouseListener (this, true);

    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::black);
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xFF202020u));
    table.setOutlineThickness (2);
    table.getHeader().setPopupMenuActive (false);

    auto* viewport = table.getViewport();
    // A vertical bar appears when needed; sideways there is neither a bar nor scrolling without
    // one.
    viewport->setScrollBarsShown (true, false, true, false);
    viewport->setScrollBarThickness (10);
    viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
}

KelTableList::~KelTableList()
{
    // JUCE needs components to let go of a look-and-feel before it is destroyed.
    table.setLookAndFeel (nullptr);
}

juce::Colour KelTableList::tableBackground() const
{
    return table.findColour (juce::ListBox::backgroundColourId);
}

juce::Colour KelTableList::cellTextColour (bool isSelected) const
{
    const auto bg = tableBackground();
    // paintRowBackground() fills a selected row with a contrast to the background, so the
    // background colour itself stands out as text there.
    if (isSelected && selectionEnabled)
        return bg;
    return blackOrWhiteOn (bg);
}

const KelTableList::colExtraSpecsStruct* KelTableList::specsFor (int columnId) const
{
    // The result points into columnSpecs and must not be kept across addColumn(), whose push_back
    // may move the elements.
    for (auto& s : columnSpecs)
        if (s.columnId == columnId)
            return &s;
    return nullptr;
}

void KelTableList::setRowHeight (int height)
{
    table.setRowHeight (juce::jmax (height, 1));
    table.getViewport()->setSingleStepSizes (20, table.getRowHeight());
    table.updateContent();
    cellFont = juce::Font (height >= 8 ? (float) (height - 6) : 8.0f);
}

void KelTableList::setMobileStyle (bool shouldBeMobile)
{
    mobileStyle = shouldBeMobile;
    if (mobileStyle)
    {
        editField = std::make_unique<MobileStyleTextEditor>();
        addChildComponent (*editField);
        // The new field has missed earlier callbacks, so both are run by hand to give it its
        // colour and bounds.
        colourChanged();
        resized();
    }
    else
    {
        editField.reset();
    }
}

void KelTableList::addColumn (const juce::String& title, int width, bool sortable, const juce::String& tooltip, bool columnReadOnly)
{
    ++numColumns;
    int columnFlags = juce::TableHeaderComponent::visible;
    if (sortable)
        columnFlags |= juce::TableHeaderComponent::sortable;
    // The width serves as minimum and maximum too, so the column cannot be resized.
    table.getHeader().addColumn (title, numColumns, width, width, width, columnFlags);
    columnSpecs.push_back ({ numColumns, tooltip, columnReadOnly });
}

void KelTableList::setTableBackground (juce::Colour colour)
{
    table.setColour (juce::ListBox::backgroundColourId, colour);
    // The colour is set on the table, not on this component, so JUCE does not make this call
    // itself.
    colourChanged();
    repaint();
}

void KelTableList::ShowEditField (int row, int columnId, const juce::String& text)
{
    if (editField == nullptr)
        return;

    auto& header = table.getHeader();
    const auto caption = (getCellText ? getCellText (1, row) : juce::String())
                         + " - " + header.getColumnName (columnId) + ": ";
    editField->ShowHide (true, caption, text, header.getColumnWidth (columnId), table.getRowHeight());
    // Set anew at each opening, so confirmed text goes to the cell opened last. The callback takes
    // the column before the row.
    editField->onTextConfirmed = [this, columnId, row] (juce::String newText)
    {
        if (onCellEdited)
            onCellEdited (columnId, row, newText);
    };
}

//==============================================================================
void KelTableList::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() || e.mouseWasDraggedSinceMouseDown())
        return;
    const auto last = table.getLastRowSelected();
    // -1 tells the callback that no row is selected.
    const auto row = table.isRowSelected (last) ? last : -1;
    if (onContextMenu)
        onContextMenu (row);
}

void KelTableList::resized()
{
    table.setBounds (getLocalBounds());
    if (editField != nullptr)
        editField->setBounds (table.getBounds());
}

void KelTableList::colourChanged()
{
    if (editField != nullptr)
        editField->setColour (juce::Label::backgroundColourId,
                              tableBackground().darker (0.75f).withAlpha ((juce::uint8) 0xF2));
}

//==============================================================================
int KelTableList::getNumRows()
{
    return numRows;
}

void KelTableList::selectedRowsChanged (int lastRowSelected)
{
    if (onSelectionChanged)
        onSelectionChanged (lastRowSelected);
}

void KelTableList::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    // Nothing is reordered here; the receiver has to sort the data that getCellText reads.
    if (onSortOrderChanged)
        onSortOrderChanged (newSortColumnId, isForwards);
}

void KelTableList::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    // Even rows, starting with row 0, get the brighter stripe.
    const auto bg = tableBackground();
    if (rowIsSelected && selectionEnabled)
        g.fillAll (bg.contrasting (0.85f));
    else
        g.fillAll (rowNumber % 2 != 0 ? bg : bg.brighter (0.15f));
}

void KelTableList::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected)
{
    // The table may ask for rows past the end of the data.
    if (! getCellText || rowNumber >= numRows)
        return;
    const auto text = getCellText (columnId, rowNumber);
    if (text.isEmpty())
        return;
    g.setColour (cellTextColour (rowIsSelected));
    g.setFont (cellFont);
    g.drawText (text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

juce::Component* KelTableList::refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                                        juce::Component* existing)
{
    const auto* specs = specsFor (columnId);
    if (columnId == 1 || (specs != nullptr && specs->readOnly))
    {
        delete existing;   // the table owns cell components; one we do not return is ours to delete
        return nullptr;
    }

    for (auto& custom : customColumns)
    {
        if (custom.columnId != columnId)
            continue;
        auto* component = existing;
        if (component == nullptr && custom.factory)
            component = custom.factory (rowNumber);
        // Runs for new and reused components alike, and gets null when there is neither an
        // existing component nor a factory.
        if (onCellComponentUpdated)
            onCellComponentUpdated (component, columnId, rowNumber);
        return component;
    }

    auto* label = dynamic_cast<EditableTextCustomComponent*> (existing);
    if (label == nullptr)
    {
        delete existing;
        label = new EditableTextCustomComponent (*this);
    }
    // Labels are reused for other rows while scrolling, so colour, row, column and text are set
    // again each time.
    label->setColour (juce::Label::textColourId, cellTextColour (isRowSelected));
    label->row = rowNumber;
    label->columnId = columnId;
    label->setText (getCellText ? getCellText (columnId, rowNumber) : juce::String(), juce::dontSendNotification);
    if (specs != nullptr && specs->tooltip.isNotEmpty())
        label->setTooltip (specs->tooltip);
    // In a read-only table clicks pass through the label to the row beneath, which can still be
    // selected.
    label->setInterceptsMouseClicks (! readOnly, ! readOnly);
    return label;
}

void KelTableList::cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    // Cells in column 1 have no component of their own, so their double clicks reach the table.
    if (columnId == 1 && onFirstColumnDoubleClicked)
        onFirstColumnDoubleClicked (rowNumber);
}

void KelTableList::deleteKeyPressed (int lastRowSelected)
{
    if (onDeleteKey)
        onDeleteKey (lastRowSelected);
}
