// Layout type SlideMenu.

#include "LayoutTypeBuilders.h"

#include "ui/PluginUI.h"

namespace layout
{
void buildSlideMenu (ControlBuildContext& c)
{
    auto& menu = c.adopt (c.ui.slideMenus, std::make_unique<KelSlideMenu> (c.page.getWidth(), c.page.getHeight(), c.v.label));
    menu.setComponentID (c.v.id);
    menu.setName (c.v.label);
    // The menu covers the whole UI; Width and Height give the size of its panel.
    menu.setBounds (0, 0, c.ui.getWidth(), c.ui.getHeight());

    menu.setMenuColour (c.colour (attr::Color));
    menu.setItemHeight (c.coordinate (attr::ItemHeight, 30), c.integer (attr::ItemSpacing));
    menu.animationTime = c.integer (attr::AnimationTime, 250);
    menu.setMenuSize (c.v.w, c.v.h);

    for (auto* item : c.children ("Item"))
        menu.addMenuItem (readText (item, attr::Text), readInt (item, attr::ID), readText (item, attr::Shortcut));
}
} // namespace layout
