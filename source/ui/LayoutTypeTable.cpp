// The one place where layout type names meet their builders.

#include "LayoutTypeBuilders.h"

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
        { "ImgButton",        M::anyCase, true,  nullptr },
        { "SquareButton",     M::anyCase, true,  nullptr },
        { "SingleImgButton",  M::anyCase, true,  nullptr },
        { "ImgSlider",        M::anyCase, true,  nullptr },
        { "Slider",           M::anyCase, true,  buildSlider },
        { "CustomSlider",     M::exact,   true,  nullptr },
        { "CustomKnob",       M::exact,   true,  nullptr },
        { "ComboBox",         M::exact,   true,  buildComboBox },
        { "CustomComboBox",   M::exact,   true,  nullptr },
        { "ToggleButton",     M::none,    true,  buildToggleButton },
        { "RadioButton",      M::exact,   true,  buildRadioButton },
        { "TextButton",       M::exact,   true,  buildTextButton },
        { "Label",            M::exact,   true,  buildLabel },
        { "PadXY",            M::exact,   true,  nullptr },
        { "NeedleVuMeter",    M::exact,   true,  nullptr },
        { "Keyboard",         M::exact,   true,  nullptr },
        { "HtmlView",         M::exact,   true,  nullptr },
        { "TableList",        M::exact,   true,  nullptr },
        { "ImgSlideSelector", M::exact,   true,  nullptr },
        { "TextField",        M::exact,   true,  nullptr },
        { "TextEditor",       M::exact,   true,  buildTextEditor },
        { "vuMeter",          M::exact,   true,  nullptr },
        { "ImgAnimation",     M::exact,   true,  nullptr },
        { "SlideMenu",        M::exact,   true,  nullptr },
        { "RockerSwitch",     M::exact,   true,  nullptr },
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
