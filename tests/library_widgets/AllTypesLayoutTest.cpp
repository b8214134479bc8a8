// The all-types test layout (all-types.xml, also a fuzz seed): it names every
// layout type, and the engine builds it headless, with the test pictures, into
// the collection of each control's kind under the control's ID. The value reports
// and the values set by the owner reach the library widgets.

#include "TestPaths.h"
#include "ui/LayoutBuilder.h"
#include "ui/PluginUI.h"
#include "widgets/KelCustomKnob.h"
#include "widgets/KelCustomSlider.h"
#include "widgets/KelRockerSwitch.h"
#include "widgets/KelSquareButton2.h"

#include "TestPictures.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Reads the file afresh on each call. JUCE gives an empty string when the file can't be read,
// which then fails to parse, so the null check in NamesEveryLayoutType is also the check that the
// layout was found.
juce::String allTypesLayout()
{
    return testpaths::sourceDir().getChildFile ("tests/library_widgets/all-types.xml").loadFileAsString();
}

// The control with that ID in collection, when it is of class Expected.
template <typename Expected, typename T>
Expected* in (const juce::OwnedArray<T>& collection, const juce::String& id)
{
    // Null means either that no control has the ID or that the one found is of another class. The
    // cast matters for collections of mixed kinds: ui.sliders holds plain sliders, custom sliders
    // and custom knobs side by side. A class derived from Expected passes too.
    return dynamic_cast<Expected*> (PluginUI::findById (collection, id));
}

// GoogleTest makes a new fixture for each TEST_F, so every such test starts from a freshly built
// panel and an empty report list. The pictures are declared before ui, so they exist before the
// engine does and are destroyed after it.
struct AllTypes : ::testing::Test
{
    AllTypes()
    {
        // Set before ParseXmlUI, so a report made while the panel is being built is recorded as
        // well. The tests that expect an empty list rely on this.
        ui.onValueChanged = [this] (const juce::String& code, const juce::String& id, double v)
        {
            EXPECT_EQ (code, "TFRM");
            reports.push_back ({ id, v });
        };
        ui.ParseXmlUI (allTypesLayout());
    }

    widgettest::TestPictures pictures;
    PluginUI ui;
    std::vector<std::pair<juce::String, double>> reports;
};

using Report = std::pair<juce::String, double>;
} // namespace

// Compares two sets of type names, so it fails both ways: when the layout uses a name the engine's
// table lacks, and when a type is added to the table without a control in all-types.xml. Several
// controls of one type count once.
TEST (AllTypesLayout, NamesEveryLayoutType)
{
    const auto document = juce::parseXML (allTypesLayout());
    ASSERT_NE (document, nullptr);

    // Types are read exactly two levels below MainWindow, panel and then parameter. A control
    // nested any deeper in the file would not be counted.
    std::set<juce::String> used;
    for (auto* panel : document->getChildByName ("MainWindow")->getChildIterator())
        for (auto* parameter : panel->getChildIterator())
            used.insert (parameter->getStringAttribute ("Type"));

    std::set<juce::String> known;
    for (auto& row : layout::layoutTypes())
        known.insert (row.name);
    EXPECT_EQ (used, known);
}

TEST_F (AllTypes, EveryControlIsInTheCollectionOfItsKindUnderItsId)
{
    EXPECT_EQ (ui.productCode, "TFRM");
    // Fatal, because the two panels are indexed next and their pointers go into the table. Panel
    // order matters: the first holds every control except html, which is on the second.
    ASSERT_EQ (ui.panels.size(), 2);
    auto* controls = ui.panels[0];
    auto* help = ui.panels[1];

    struct Expected
    {
        const char* id;
        // A function for each row, since the collection and the expected class differ from row to
        // row while the result is always a plain Component pointer.
        std::function<juce::Component* (PluginUI&)> find;
        juce::Component* page;
    };
    const std::vector<Expected> table {
        { "grp",           [] (PluginUI& u) { return in<juce::GroupComponent> (u.groups, "grp"); }, controls },
        { "knob_img",      [] (PluginUI& u) { return in<ImgRotaryKnob> (u.imgKnobs, "knob_img"); }, controls },
        { "btn_img",       [] (PluginUI& u) { return in<ImgToggleButton> (u.imgToggleButtons, "btn_img"); }, controls },
        { "btn_square",    [] (PluginUI& u) { return in<KelSquareButton2> (u.toggleButtons, "btn_square"); }, controls },
        { "btn_single",    [] (PluginUI& u) { return in<SingleFrameImgButton> (u.singleImgButtons, "btn_single"); }, controls },
        { "fader",         [] (PluginUI& u) { return in<ImgVerticalSlider> (u.imgSliders, "fader"); }, controls },
        { "slider",        [] (PluginUI& u) { return in<juce::Slider> (u.sliders, "slider"); }, controls },
        { "slider_custom", [] (PluginUI& u) { return in<KelCustomSlider> (u.sliders, "slider_custom"); }, controls },
        { "knob_custom",   [] (PluginUI& u) { return in<KelCustomKnob> (u.sliders, "knob_custom"); }, controls },
        { "cmb",           [] (PluginUI& u) { return in<juce::ComboBox> (u.comboBoxes, "cmb"); }, controls },
        { "cmb_custom",    [] (PluginUI& u) { return in<KelCustomComboBox> (u.customComboBoxes, "cmb_custom"); }, controls },
        { "tgl",           [] (PluginUI& u) { return in<juce::ToggleButton> (u.toggleButtons, "tgl"); }, controls },
        { "radio_a",       [] (PluginUI& u) { return in<juce::TextButton> (u.textButtons, "radio_a"); }, controls },
        { "radio_b",       [] (PluginUI& u) { return in<juce::TextButton> (u.textButtons, "radio_b"); }, controls },
        { "btn_text",      [] (PluginUI& u) { return in<juce::TextButton> (u.textButtons, "btn_text"); }, controls },
        { "lbl_clock",     [] (PluginUI& u) { return in<PluginUI::ClickableLabel> (u.labels, "lbl_clock"); }, controls },
        { "pad",           [] (PluginUI& u) { return in<KelPadXY> (u.padsXY, "pad"); }, controls },
        { "needle",        [] (PluginUI& u) { return in<NeedleVuMeter> (u.needleMeters, "needle"); }, controls },
        { "keys",          [] (PluginUI& u) { return in<MidiKeyboardWithOverlays> (u.keyboards, "keys"); }, controls },
        { "table",         [] (PluginUI& u) { return in<KelTableList> (u.tableLists, "table"); }, controls },
        { "selector",      [] (PluginUI& u) { return in<KelImageSlideSelector> (u.slideSelectors, "selector"); }, controls },
        { "fld_name",      [] (PluginUI& u) { return in<TextFieldWithLabel> (u.textFields, "fld_name"); }, controls },
        { "txt",           [] (PluginUI& u) { return in<juce::TextEditor> (u.textEditors, "txt"); }, controls },
        { "vu",            [] (PluginUI& u) { return in<KelVuMeter2> (u.vuMeters, "vu"); }, controls },
        { "anim",          [] (PluginUI& u) { return in<ImgAnimation> (u.animations, "anim"); }, controls },
        { "rocker",        [] (PluginUI& u) { return in<KelRockerSwitch> (u.toggleButtons, "rocker"); }, controls },
        { "led",           [] (PluginUI& u) { return in<KelRealisticLED> (u.leds, "led"); }, controls },
        { "menu",          [] (PluginUI& u) { return in<KelSlideMenu> (u.slideMenus, "menu"); }, controls },
        { "html",          [] (PluginUI& u) { return in<KelHtmlTextEdit> (u.htmlViews, "html"); }, help },
    };

    std::set<juce::String> listed;
    for (auto& row : table)
    {
        SCOPED_TRACE (row.id);
        listed.insert (row.id);
        auto* control = row.find (ui);
        // A null result ends the test at the first missing or wrongly typed control, with the
        // traced ID naming the row. The picture checks further down index the collections and need
        // these controls to exist.
        ASSERT_NE (control, nullptr);
        // isParentOf follows the whole parent chain, so a control inside some intermediate
        // component still counts as being on its page.
        EXPECT_TRUE (row.page->isParentOf (control));
    }

    // The table covers every Parameter of the layout.
    const auto document = juce::parseXML (allTypesLayout());
    // The reverse direction of the loop above: a Parameter added to the layout without a table row
    // fails here and prints its ID. A set's count is 0 or 1, so 1 simply means listed.
    for (auto* panel : document->getChildByName ("MainWindow")->getChildIterator())
        for (auto* parameter : panel->getChildIterator())
            EXPECT_EQ (listed.count (parameter->getStringAttribute ("ID")), 1u) << parameter->getStringAttribute ("ID");

    // Each picture-bearing widget got its test picture.
    EXPECT_EQ (ui.needleMeters[0]->numFrames, 20);
    EXPECT_TRUE (ui.needleMeters[0]->needleStrip.isValid());
    EXPECT_EQ (ui.animations[0]->numFrames, 8);
    EXPECT_TRUE (ui.animations[0]->filmStrip.isValid());
    EXPECT_TRUE (ui.padsXY[0]->knobImage.isValid());
    EXPECT_TRUE (ui.padsXY[0]->backgroundImage.isValid());
    EXPECT_EQ (ui.slideSelectors[0]->numFrames, 4);
    EXPECT_NE (ui.slideSelectors[0]->getViewedComponent(), nullptr);
    // This ID has no table row, and every Parameter must have one, so the label is not a Parameter
    // of its own: the engine makes it while building another control.
    EXPECT_NE (PluginUI::findById (ui.labels, "label_for_knob_custom"), nullptr);
}

// Each case acts on a control as a user's change would and compares the complete list of reports,
// in order, so an extra or repeated report fails as well as a missing one.
TEST_F (AllTypes, LibraryControlsReportUnderTheirIds)
{
    struct Case
    {
        const char* what;
        std::function<void (PluginUI&)> act;
        std::vector<Report> expected;
    };
    auto* pad = PluginUI::findById (ui.padsXY, "pad");
    ASSERT_NE (pad, nullptr);

    // The selector's callback is called directly, without a slide: frame 2 of 4 reports 2 / (4 -
    // 1). For the pad, the press less half the handle gives the corner (45, 40), so x is (45 - 10)
    // / 160 and y is (40 - 10) / 60 = 0.5.
    const std::vector<Case> cases {
        { "film-strip knob", [] (PluginUI& u) { u.imgKnobs[0]->setValue (0.625, juce::sendNotificationSync); }, { { "knob_img", 0.625 } } },
        { "picture slider",  [] (PluginUI& u) { u.imgSliders[0]->setValue (0.125, juce::sendNotificationSync); }, { { "fader", 0.125 } } },
        { "custom slider",   [] (PluginUI& u) { PluginUI::findById (u.sliders, "slider_custom")->setValue (0.875, juce::sendNotificationSync); },
          { { "slider_custom", 0.875 } } },
        { "custom knob",     [] (PluginUI& u) { PluginUI::findById (u.sliders, "knob_custom")->setValue (0.75, juce::sendNotificationSync); },
          { { "knob_custom", 0.75 } } },
        { "slide selector",  [] (PluginUI& u) { u.slideSelectors[0]->onFrameChanged (2); }, { { "selector", 2.0 / 3.0 } } },
        // Pad 200 x 100, handle 20 x 20, margins 10: the handle's corner travels 10..170
        // and 10..70; a press at (55, 50) puts it at (45, 40). Reports x first, then y.
        { "pad",             [pad] (PluginUI&) { pad->mouseDown (widgettest::at (*pad, 55, 50)); },
          { { "pad_x", 35.0 / 160.0 }, { "pad_y", 0.5 } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All cases share one panel, so reports from the case before must go first. The slider
        // cases notify synchronously, so their reports are in the list when act returns.
        reports.clear();
        c.act (ui);
        // Fatal, because the loop below indexes both lists by the same count.
        ASSERT_EQ (reports.size(), c.expected.size());
        for (size_t i = 0; i < reports.size(); ++i)
        {
            EXPECT_EQ (reports[i].first, c.expected[i].first);
            // A tolerance is needed because a value such as 2 / 3 has no exact binary form and may
            // pass through a float on its way.
            EXPECT_NEAR (reports[i].second, c.expected[i].second, 1.0e-6);
        }
    }
}

TEST_F (AllTypes, KeyboardNotesReachTheEngine)
{
    std::vector<juce::MidiMessage> messages;
    ui.onMidiMessage = [&] (const juce::MidiMessage& m) { messages.push_back (m); };
    ASSERT_NE (PluginUI::findById (ui.keyboards, "keys"), nullptr);

    // Played on the shared keyboard state, not by clicking the widget. The note-on must come
    // first, as JUCE's keyboard state ignores a note-off for a note that isn't down.
    ui.keyboardState.noteOn (2, 60, 1.0f);
    ui.keyboardState.noteOff (2, 60, 0.0f);
    ASSERT_EQ (messages.size(), 2u);
    // The low four bits of a status byte hold the channel less one, so channel 2 gives 0x91 for
    // note-on and 0x81 for note-off.
    EXPECT_EQ (messages[0].getRawData()[0], 0x91);
    EXPECT_EQ (messages[0].getRawData()[1], 60);
    EXPECT_EQ (messages[1].getRawData()[0], 0x81);
}

TEST_F (AllTypes, OwnerSetValuesReachTheLibraryWidgetsWithoutReports)
{
    auto* knob = PluginUI::findById (ui.imgKnobs, "knob_img");
    auto* fader = PluginUI::findById (ui.imgSliders, "fader");
    auto* needle = PluginUI::findById (ui.needleMeters, "needle");
    auto* selector = PluginUI::findById (ui.slideSelectors, "selector");
    auto* anim = PluginUI::findById (ui.animations, "anim");
    auto* led = PluginUI::findById (ui.leds, "led");
    // The checks in the table dereference these pointers, so all six must be found before any case
    // runs.
    ASSERT_TRUE (knob && fader && needle && selector && anim && led);

    struct Case
    {
        const char* id;
        float value;
        std::function<void()> check;
    };
    // Frame widgets map 0..1 onto 0..numFrames - 1 and truncate: the animation has 8 frames, so
    // 0.5 gives 7 x 0.5 = 3.5 and frame 3. The LED never goes below 0.4 here, so 0.1 shows as 0.4,
    // while 3.0 is cut to 1.0.
    const std::vector<Case> cases {
        { "knob_img", 0.5f,  [&] { EXPECT_DOUBLE_EQ (knob->getValue(), 0.5); } },
        { "fader",    0.25f, [&] { EXPECT_DOUBLE_EQ (fader->getValue(), 0.25); } },
        { "needle",   0.5f,  [&] { EXPECT_EQ (needle->currentFrame, 9); } },     // 19 x 0.5, truncated
        { "needle",   1.0f,  [&] { EXPECT_EQ (needle->currentFrame, 19); } },
        { "anim",     0.5f,  [&] { EXPECT_EQ (anim->currentFrame, 3); EXPECT_FLOAT_EQ (anim->value, 0.5f); } },
        { "anim",     7.0f,  [&] { EXPECT_EQ (anim->currentFrame, 7); } },       // limited to the last frame
        { "led",      0.1f,  [&] { EXPECT_FLOAT_EQ (led->brightness, 0.4f); } },
        { "led",      0.7f,  [&] { EXPECT_FLOAT_EQ (led->brightness, 0.7f); } },
        { "led",      3.0f,  [&] { EXPECT_FLOAT_EQ (led->brightness, 1.0f); } },
        { "selector", 1.0f,  [&] { EXPECT_EQ (selector->currentFrame, 3);
                                   // currentFrame is already the target while the view is still
                                   // sliding there. The cleared flag keeps that slide from being
                                   // reported, and the running timer shows that it has begun, so
                                   // this has to be checked before the message loop runs.
                                   EXPECT_FALSE (selector->reportNextChange);
                                   EXPECT_TRUE (selector->isTimerRunning()); } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        ui.setValueById (c.id, c.value);
        c.check();
    }

    // The selector's slide to the set frame runs on its timers and is not reported either.
    widgettest::pump (1200);
    // Frames lie side by side, each as wide as the selector, so the last of four starts three
    // widths from the left.
    EXPECT_EQ (selector->getViewPositionX(), 3 * selector->getWidth());
    EXPECT_TRUE (reports.empty());
}

// Gives every ID the same five values in turn, including controls that may have no use for a
// number. -3 and 1.0e30 lie outside 0..1, and the latter is far beyond the range of int, so a
// widget that turns its value into a frame index has to limit it before converting.
TEST_F (AllTypes, EveryIdTakesValuesWithoutFault)
{
    const auto document = juce::parseXML (allTypesLayout());
    for (auto* panel : document->getChildByName ("MainWindow")->getChildIterator())
        for (auto* parameter : panel->getChildIterator())
            for (auto value : { 0.0f, 0.5f, 1.0f, -3.0f, 1.0e30f })
                ui.setValueById (parameter->getStringAttribute ("ID"), value);
    // Checked without running the message loop, so this covers reports made during the build and
    // inside the setValueById calls. Later ones, from timers, are covered for the selector in the
    // test above.
    EXPECT_TRUE (reports.empty());   // values set by the owner are never reported
}
