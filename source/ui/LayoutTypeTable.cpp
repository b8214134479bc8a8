// The one place where layout type names meet their builders.

#include "LayoutTypeBuilders.h"
#include "PluginUI.h"
#include "widgets/PanelWidgetBuilders.h"

namespace layout
{
const std::vector<LayoutType>& layoutTypes()
{
    using M = TypeElementMatch;
    // Order of comparison as the format defines it; Group is matched before all
    // others and reads none of the value attributes.
    static const std::vector<LayoutType> table {
        { "Group",            M::none,    false, buildGroup },
        { "ImgKnob",          M::anyCase, true,  nullptr },
        { "ImgButton",        M::anyCase, true,  [] (ControlBuildContext& c) { buildImgButtonInto (c, c.ui.imgToggleButtons); } },
        { "SquareButton",     M::anyCase, true,  buildSquareButton },
        { "SingleImgButton",  M::anyCase, true,  [] (ControlBuildContext& c) { buildSingleImgButtonInto (c, c.ui.singleImgButtons); } },
        { "ImgSlider",        M::anyCase, true,  nullptr },
        { "Slider",           M::anyCase, true,  buildSlider },
        { "CustomSlider",     M::exact,   true,  nullptr },
        { "CustomKnob",       M::exact,   true,  nullptr },
        { "ComboBox",         M::exact,   true,  buildComboBox },
        { "CustomComboBox",   M::exact,   true,  [] (ControlBuildContext& c) { buildCustomComboBoxInto (c, c.ui.customComboBoxes); } },
        { "ToggleButton",     M::none,    true,  buildToggleButton },
        { "RadioButton",      M::exact,   true,  buildRadioButton },
        { "TextButton",       M::exact,   true,  buildTextButton },
        { "Label",            M::exact,   true,  buildLabel },
        { "PadXY",            M::exact,   true,  nullptr },
        { "NeedleVuMeter",    M::exact,   true,  nullptr },
        { "Keyboard",         M::exact,   true,  nullptr },
        { "HtmlView",         M::exact,   true,  [] (ControlBuildContext& c) { buildHtmlViewInto (c, c.ui.htmlViews); } },
        { "TableList",        M::exact,   true,  nullptr },
        { "ImgSlideSelector", M::exact,   true,  nullptr },
        { "TextField",        M::exact,   true,  nullptr },
        { "TextEditor",       M::exact,   true,  buildTextEditor },
        { "vuMeter",          M::exact,   true,  [] (ControlBuildContext& c) { buildVuMeterInto (c, c.ui.vuMeters); } },
        { "ImgAnimation",     M::exact,   true,  nullptr },
        { "SlideMenu",        M::exact,   true,  nullptr },
        { "RockerSwitch",     M::exact,   true,  buildRockerSwitch },
        { "LED",              M::exact,   true,  nullptr },
    };
    return table;
}

const LayoutType* findLayoutType (const juce::String& typeName)
{
    for (auto& row : layoutTypes())
        if (typeName == row.name)
            return &row;
    return nullptr;
}
} // namespace layout
