// Layout type TextField.

#include "LayoutTypeBuilders.h"

#include "ui/PluginUI.h"

namespace layout
{
void buildTextField (ControlBuildContext& c)
{
    const auto labelWidth = c.coordinate (attr::LabelWidth);
    // The constructor receives the width and height along with the label's share, so only the
    // top-left position is left to set afterwards.
    auto& field = c.adopt (c.ui.textFields, std::make_unique<TextFieldWithLabel> (c.v.id, c.v.label, juce::String(),
                                                                              labelWidth, c.v.w, c.v.h));
    field.setComponentID (c.v.id);
    field.setTopLeftPosition (c.v.x, c.v.y);
}
} // namespace layout
