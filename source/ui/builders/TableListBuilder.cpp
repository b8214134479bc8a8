// Layout type TableList.

#include "LayoutTypeBuilders.h"

#include "ui/PluginUI.h"

namespace layout
{
// The list is handed to the UI's collection first and then configured through the reference that
// adopt returns, so the settings below act on the adopted object.
void buildTableList (ControlBuildContext& c)
{
    auto& list = c.adopt (c.ui.tableLists, std::make_unique<KelTableList>());
    list.setComponentID (c.v.id);
    ControlBuildContext::setBounds (list, c.v.x, c.v.y, c.v.w, c.v.h);

    // A negative header height is raised to 0, while the row height is passed on as read.
    list.table.setHeaderHeight (juce::jmax (0, c.integer (attr::HeaderHeight)));
    list.setRowHeight (c.integer (attr::RowHeight));

    const auto selection = c.text (attr::AllowSelection);
    // Case is ignored, so "multi" gives 2. Text other than the two words, including an empty
    // attribute, gives 0 and switches selection off.
    const int mode = selection.equalsIgnoreCase ("Single") ? 1 : (selection.equalsIgnoreCase ("Multi") ? 2 : 0);
    list.selectionEnabled = mode != 0;
    list.table.setMultipleSelectionEnabled (mode == 2);

    list.setMobileStyle (c.boolean (attr::MobileStyle, false));
    list.setTableBackground (c.colour (attr::BackgroundColor, "0xFF000000"));
    list.readOnly = c.boolean (attr::ReadOnly, false);
    list.table.updateContent();
    list.table.deselectAllRows();

    for (auto* column : c.children ("Column"))
        list.addColumn (readText (column, attr::Title), readInt (column, attr::Width), readBool (column, attr::Sortable, false),
                        readText (column, attr::ToolTip), readBool (column, attr::ReadOnly, false));
}
} // namespace layout
