// The all-types test layout (all-types.xml, also a fuzz seed): it names every
// layout type, the engine builds it headless without fault, and the library
// widgets' builders, dispatched by type name as the engine's type table does,
// build each of their Parameters into its collection under its ID.

#include "widgets/LibraryWidgetBuilders.h"

#include "ui/EmbeddedResources.h"
#include "ui/PluginUI.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
juce::String allTypesLayout()
{
    return juce::File (TACHYFRAME_SOURCE_DIR).getChildFile ("tests/library_widgets/all-types.xml").loadFileAsString();
}

// The collections the engine keeps for the library widgets.
struct Collections
{
    juce::OwnedArray<ImgRotaryKnob> imgKnobs;
    juce::OwnedArray<ImgVerticalSlider> imgSliders;
    juce::OwnedArray<KelPadXY> padsXY;
    juce::OwnedArray<NeedleVuMeter> needleMeters;
    juce::OwnedArray<KelTableList> tableLists;
    juce::OwnedArray<KelImageSlideSelector> slideSelectors;
    juce::OwnedArray<TextFieldWithLabel> textFields;
    juce::OwnedArray<MidiKeyboardWithOverlays> keyboards;
    juce::OwnedArray<ImgAnimation> animations;
    juce::OwnedArray<KelSlideMenu> slideMenus;
    juce::OwnedArray<KelRealisticLED> leds;
};

using Build = std::function<void (layout::ControlBuildContext&, Collections&)>;

const std::map<juce::String, Build>& libraryBuilders()
{
    static const std::map<juce::String, Build> table {
        { "ImgKnob",          [] (auto& c, auto& k) { layout::buildImgKnob (c, k.imgKnobs); } },
        { "ImgSlider",        [] (auto& c, auto& k) { layout::buildImgSlider (c, k.imgSliders); } },
        { "CustomSlider",     [] (auto& c, auto&)   { layout::buildCustomSlider (c); } },
        { "CustomKnob",       [] (auto& c, auto&)   { layout::buildCustomKnob (c); } },
        { "PadXY",            [] (auto& c, auto& k) { layout::buildPadXY (c, k.padsXY); } },
        { "NeedleVuMeter",    [] (auto& c, auto& k) { layout::buildNeedleVuMeter (c, k.needleMeters); } },
        { "Keyboard",         [] (auto& c, auto& k) { layout::buildKeyboard (c, k.keyboards); } },
        { "TableList",        [] (auto& c, auto& k) { layout::buildTableList (c, k.tableLists); } },
        { "ImgSlideSelector", [] (auto& c, auto& k) { layout::buildImgSlideSelector (c, k.slideSelectors); } },
        { "TextField",        [] (auto& c, auto& k) { layout::buildTextField (c, k.textFields); } },
        { "ImgAnimation",     [] (auto& c, auto& k) { layout::buildImgAnimation (c, k.animations); } },
        { "SlideMenu",        [] (auto& c, auto& k) { layout::buildSlideMenu (c, k.slideMenus); } },
        { "LED",              [] (auto& c, auto& k) { layout::buildLED (c, k.leds); } },
    };
    return table;
}
} // namespace

TEST (AllTypesLayout, NamesEveryLayoutType)
{
    const auto document = juce::parseXML (allTypesLayout());
    ASSERT_NE (document, nullptr);

    std::set<juce::String> used;
    for (auto* panel : document->getChildByName ("MainWindow")->getChildIterator())
        for (auto* parameter : panel->getChildIterator())
            used.insert (parameter->getStringAttribute ("Type"));

    std::set<juce::String> known;
    for (auto& row : layout::layoutTypes())
        known.insert (row.name);
    EXPECT_EQ (known.size(), 28u);
    EXPECT_EQ (used, known);
}

TEST (AllTypesLayout, EngineBuildsItHeadlessAndTakesValuesForEveryId)
{
    PluginUI ui;
    int reports = 0;
    ui.onValueChanged = [&] (const juce::String&, const juce::String&, double) { ++reports; };
    ui.ParseXmlUI (allTypesLayout());
    EXPECT_EQ (ui.productCode, "TFRM");
    EXPECT_EQ (ui.panels.size(), 2);

    const auto document = juce::parseXML (allTypesLayout());
    for (auto* panel : document->getChildByName ("MainWindow")->getChildIterator())
        for (auto* parameter : panel->getChildIterator())
            for (auto value : { 0.0f, 0.5f, 1.0f, -3.0f, 1.0e30f })
                ui.setValueById (parameter->getStringAttribute ("ID"), value);
    EXPECT_EQ (reports, 0);   // values set by the owner are never reported
}

TEST (AllTypesLayout, LibraryBuildersBuildTheirParametersUnderTheirIds)
{
    PluginUI ui;
    ui.productCode = "TFRM";
    ui.setSize (1024, 640);
    juce::Component page;
    page.setSize (1024, 640);
    std::vector<std::pair<juce::String, double>> reports;
    ui.onValueChanged = [&] (const juce::String&, const juce::String& id, double v) { reports.push_back ({ id, v }); };
    Collections built;

    const auto document = juce::parseXML (allTypesLayout());
    std::vector<std::unique_ptr<layout::ParameterValues>> values;
    for (auto* panel : document->getChildByName ("MainWindow")->getChildIterator())
        for (auto* parameter : panel->getChildIterator())
        {
            auto& v = *values.emplace_back (std::make_unique<layout::ParameterValues>());
            v.type = parameter->getStringAttribute ("Type");
            const auto builder = libraryBuilders().find (v.type);
            if (builder == libraryBuilders().end())
                continue;
            v.id = parameter->getStringAttribute ("ID");
            v.label = parameter->getStringAttribute ("Label");
            v.x = layout::readInt (parameter, "PosX");
            v.y = layout::readInt (parameter, "PosY");
            v.w = layout::readInt (parameter, "Width");
            v.h = layout::readInt (parameter, "Height");
            v.min = layout::readNumber (parameter, "Min");
            v.max = layout::readNumber (parameter, "Max");
            v.defaultValue = layout::readNumber (parameter, "Default");
            layout::ControlBuildContext context (ui, page, *parameter, parameter->getChildByName (v.type), v);
            builder->second (context, built);
        }

    // Types whose pictures are all optional or none: built under their IDs.
    EXPECT_NE (PluginUI::findById (ui.sliders, "slider_custom"), nullptr);
    EXPECT_NE (PluginUI::findById (ui.sliders, "knob_custom"), nullptr);
    EXPECT_NE (PluginUI::findById (built.keyboards, "keys"), nullptr);
    EXPECT_NE (PluginUI::findById (built.tableLists, "table"), nullptr);
    EXPECT_NE (PluginUI::findById (built.slideSelectors, "selector"), nullptr);
    EXPECT_NE (PluginUI::findById (built.textFields, "fld_name"), nullptr);
    EXPECT_NE (PluginUI::findById (built.slideMenus, "menu"), nullptr);
    EXPECT_NE (PluginUI::findById (built.leds, "led"), nullptr);
    EXPECT_NE (PluginUI::findById (ui.labels, "label_for_knob_custom"), nullptr);

    // The types with a required picture build only when it is an embedded resource:
    // the test pictures are not part of the program's resource table.
    int size = 0;
    const bool picturesEmbedded = resources::find ("knob_strip_64.png", size) != nullptr;
    const auto expected = picturesEmbedded ? 1 : 0;
    EXPECT_EQ (built.imgKnobs.size(), expected);
    EXPECT_EQ (built.imgSliders.size(), expected);
    EXPECT_EQ (built.padsXY.size(), expected);
    EXPECT_EQ (built.needleMeters.size(), expected);
    EXPECT_EQ (built.animations.size(), expected);

    // Reports: sliders through the engine as listener, the selector's own callback.
    EXPECT_TRUE (reports.empty());
    PluginUI::findById (ui.sliders, "knob_custom")->setValue (0.75, juce::sendNotificationSync);
    // (Without its picture embedded the selector cannot be dragged; its callback is what the builder wired.)
    PluginUI::findById (built.slideSelectors, "selector")->onFrameChanged (2);
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[0], (std::pair<juce::String, double> ("knob_custom", 0.75)));
    EXPECT_EQ (reports[1].first, "selector");
    EXPECT_DOUBLE_EQ (reports[1].second, 2.0 / 3.0);
}
