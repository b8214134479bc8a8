// The one place where layout type names meet their builders.

#include "LayoutTypeBuilders.h"
#include "PluginUI.h"
#include "widgets/LibraryWidgetBuilders.h"
#include "widgets/PanelWidgetBuilders.h"

namespace layout
{
// Ties each layout type name to its match rule, a flag and the function that builds the control.
// The table is a local static, filled on the first call and then shared by reference, so rows keep
// their addresses and findLayoutType can hand out pointers into it. Builders that need a target
// collection are wrapped in a lambda without captures that picks the collection from the context's
// PluginUI, which gives every row the same call signature. Rows are kept in the order in which
// names are to be compared, so the place of a new row matters as much as its content.
const std::vector<LayoutType>& layoutTypes()
{
    using M = TypeElementMatch;
    // Order of comparison as the format defines it; Group is matched before all
    // others and reads none of the value attributes.
    static const std::vector<LayoutType> table {
        { "Group",            M::none,    false, buildGroup },
        { "ImgKnob",          M::anyCase, true,  [] (ControlBuildContext& c) { buildImgKnob (c, c.ui.imgKnobs); } },
        { "ImgButton",        M::anyCase, true,  [] (ControlBuildContext& c) { buildImgButtonInto (c, c.ui.imgToggleButtons); } },
        { "SquareButton",     M::anyCase, true,  buildSquareButton },
        { "SingleImgButton",  M::anyCase, true,  [] (ControlBuildContext& c) { buildSingleImgButtonInto (c, c.ui.singleImgButtons); } },
        { "ImgSlider",        M::anyCase, true,  [] (ControlBuildContext& c) { buildImgSlider (c, c.ui.imgSliders); } },
        { "Slider",           M::anyCase, true,  buildSlider },
        { "CustomSlider",     M::exact,   true,  buildCustomSlider },
        { "CustomKnob",       M::exact,   true,  buildCustomKnob },
        { "ComboBox",         M::exact,   true,  buildComboBox },
        { "CustomComboBox",   M::exact,   true,  [] (ControlBuildContext& c) { buildCustomComboBoxInto (c, c.ui.customComboBoxes); } },
        { "ToggleButton",     M::none,    true,  buildToggleButton },
        { "RadioButton",      M::exact,   true,  buildRadioButton },
        { "TextButton",       M::exact,   true,  buildTextButton },
        { "Label",            M::exact,   true,  buildLabel },
        { "PadXY",            M::exact,   true,  [] (ControlBuildContext& c) { buildPadXY (c, c.ui.padsXY); } },
        { "NeedleVuMeter",    M::exact,   true,  [] (ControlBuildContext& c) { buildNeedleVuMeter (c, c.ui.needleMeters); } },
        { "Keyboard",         M::exact,   true,  [] (ControlBuildContext& c) { buildKeyboard (c, c.ui.keyboards); } },
        { "HtmlView",         M::exact,   true,  [] (ControlBuildContext& c) { buildHtmlViewInto (c, c.ui.htmlViews); } },
        { "TableList",        M::exact,   true,  [] (ControlBuildContext& c) { buildTableList (c, c.ui.tableLists); } },
        { "ImgSlideSelector", M::exact,   true,  [] (ControlBuildContext& c) { buildImgSlideSelector (c, c.ui.slideSelectors); } },
        { "TextField",        M::exact,   true,  [] (ControlBuildContext& c) { buildTextField (c, c.ui.textFields); } },
        { "TextEditor",       M::exact,   true,  buildTextEditor },
        { "vuMeter",          M::exact,   true,  [] (ControlBuildContext& c) { buildVuMeterInto (c, c.ui.vuMeters); } },
        { "ImgAnimation",     M::exact,   true,  [] (ControlBuildContext& c) { buildImgAnimation (c, c.ui.animations); } },
        { "SlideMenu",        M::exact,   true,  [] (ControlBuildContext& c) { buildSlideMenu (c, c.ui.slideMenus); } },
        { "RockerSwitch",     M::exact,   true,  buildRockerSwitch },
        { "LED",              M::exact,   true,  [] (ControlBuildContext& c) { buildLED (c, c.ui.leds); } },
    };
    return table;
}

// Finds a row by scanning the table from the top and comparing names exactly, letter case
// included. The row's match rule plays no part here: "slider" finds nothing, although the Slider
// row is marked anyCase.
const LayoutType* findLayoutType (const juce::String& typeName)
{
    // The loop variable has to be a reference. With a copy, the returned address would belong to a
    // local that dies with the loop step.
    for (auto& row : layoutTypes())
        if (typeName == row.name)
            return &row;
    // An unknown name is an ordinary outcome, so a caller has to test for null before using the
    // row.
    return nullptr;
}
} // namespace layout
