// The one place where layout type names meet their builders.

#include "LayoutTypeBuilders.h"

namespace layout
{
// Maps layout type names to the functions that build them. The table is a function-local static,
// filled on the first call and constant afterwards, so the row pointers that findLayoutType hands
// out stay valid until the program ends. The lookup walks the rows from the top and returns the
// first whose name is equal.
const std::vector<LayoutType>& layoutTypes()
{
    using M = TypeElementMatch;
    // Order of comparison as the format defines it; Group is matched before all
    // others and reads none of the value attributes.
    static const std::vector<LayoutType> table {
        { "Group",            M::none,    false, buildGroup },
        { "ImgKnob",          M::anyCase, true,  buildImgKnob },
        { "ImgButton",        M::anyCase, true,  buildImgButton },
        { "SquareButton",     M::anyCase, true,  buildSquareButton },
        { "SingleImgButton",  M::anyCase, true,  buildSingleImgButton },
        { "ImgSlider",        M::anyCase, true,  buildImgSlider },
        { "Slider",           M::anyCase, true,  buildSlider },
        { "CustomSlider",     M::exact,   true,  buildCustomSlider },
        { "CustomKnob",       M::exact,   true,  buildCustomKnob },
        { "ComboBox",         M::exact,   true,  buildComboBox },
        { "CustomComboBox",   M::exact,   true,  buildCustomComboBox },
        { "ToggleButton",     M::none,    true,  buildToggleButton },
        { "RadioButton",      M::exact,   true,  buildRadioButton },
        { "TextButton",       M::exact,   true,  buildTextButton },
        { "Label",            M::exact,   true,  buildLabel },
        { "PadXY",            M::exact,   true,  buildPadXY },
        { "NeedleVuMeter",    M::exact,   true,  buildNeedleVuMeter },
        { "Keyboard",         M::exact,   true,  buildKeyboard },
        { "HtmlView",         M::exact,   true,  buildHtmlView },
        { "TableList",        M::exact,   true,  buildTableList },
        { "ImgSlideSelector", M::exact,   true,  buildImgSlideSelector },
        { "TextField",        M::exact,   true,  buildTextField },
        { "TextEditor",       M::exact,   true,  buildTextEditor },
        { "vuMeter",          M::exact,   true,  buildVuMeter },
        { "ImgAnimation",     M::exact,   true,  buildImgAnimation },
        { "SlideMenu",        M::exact,   true,  buildSlideMenu },
        { "RockerSwitch",     M::exact,   true,  buildRockerSwitch },
        { "LED",              M::exact,   true,  buildLED },
    };
    return table;
}

// Compares with the spelling in the table, upper and lower case included, and takes no notice of
// the row's TypeElementMatch: "vuMeter" finds its row, "VuMeter" gives nullptr. Callers must
// therefore check the result before using it.
const LayoutType* findLayoutType (const juce::String& typeName)
{
    // The loop variable has to be a reference: the address of a copy would dangle as soon as the
    // function returned.
    for (auto& row : layoutTypes())
        if (typeName == row.name)
            return &row;
    return nullptr;
}
} // namespace layout
