// libFuzzer target: any text through the layout value rules and through
// PluginUI::ParseXmlUI, inside and outside the standalone application, then the
// owner's operations on whatever was built and the engine's destruction.

#include "FuzzTarget.h"
#include "HeadlessJuce.h"
#include "ui/LayoutValues.h"
#include "ui/PluginUI.h"
#include "widgets/KelCustomComboBox.h"
#include "widgets/KelSlideMenu.h"
#include "widgets/KelVuMeter2.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startHeadlessJuce();   // the engine is exercised without windows
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Bytes become characters one to one, as the editor turns the embedded layout into text.
    const auto text = charactersOf (data, size);

    // Value rules.
    juce::ignoreUnused (layout::parseInteger (text), layout::parseNumber (text), layout::parseBoolean (text),
                        layout::parseColour (text), layout::parseTokenList (text), layout::splitAtCommas (text),
                        layout::restrictionAllows (text, text.substring (1), "Standalone "),
                        layout::truncateToInt (layout::parseNumber (text)));

    // The builder.
    PluginUI ui;
    ui.runsInStandaloneApp = size > 0 && (data[0] & 1) != 0;
    ui.createSettingsComponent = [] (const PluginUI::SettingsPageRequest&) { return std::make_unique<juce::Component>(); };
    ui.onValueChanged = [] (const juce::String&, const juce::String&, double) {};
    ui.ParseXmlUI (text);

    for (auto* id : { "", "a", "b", "c", "x", "lbl_TC", "vuMeter", "btn_Generate" })
    {
        ui.setValueById (id, 0.5f);
        ui.setValueById (id, 1.0e30f);
        juce::ignoreUnused (PluginUI::findById (ui.labels, id), PluginUI::findById (ui.sliders, id));
    }
    for (auto* s : ui.sliders)
        s->setValue (s->getMaximum(), juce::sendNotificationSync);
    ui.setSize (juce::jmin (ui.getWidth(), 2000), juce::jmin (ui.getHeight(), 2000));

    // What a first click on the lists and a repaint of the meters do with the
    // layout's sizes and counts.
    for (auto* box : ui.customComboBoxes)
        box->Show();
    for (auto* menu : ui.slideMenus)
        menu->Show();
    juce::Image canvas (juce::Image::ARGB, 64, 64, true);
    for (auto* meter : ui.vuMeters)
    {
        juce::Graphics g (canvas);
        meter->paint (g);
    }
    return 0;
}
