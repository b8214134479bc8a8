/*
 * Builds small XML layouts in a real PluginUI, drives the resulting controls by JUCE
 * notifications, posted clicks or setValueById, and compares what comes out of the engine's
 * callbacks. The fixture attaches its recorder before a layout is parsed, so reports sent during
 * the build would land in the same list as those from user actions. Clicks arrive through the
 * message loop, which has to run before their effect can be checked. The construction tests at the
 * end use bare engines without the fixture, and share the settings factory default that PluginUI
 * holds for engines made later.
 */
#include "UiTestSupport.h"

namespace
{
using uitest::Report;
using uitest::UiFixture;
using uitest::onePanel;

// Only the Parameter elements: each test supplies the Product, MainWindow and Panel around them.
// The combo box IDs skip 3, so an ID cannot be mistaken for a position in the list. rad1 starts on
// and shares group 7 with rad2; lbl and plain differ in the Mouse attribute that makes a label
// clickable.
const char* everyStandardType = R"(
    <Parameter ID="sld" Type="Slider" Label="Level" Min="0" Max="10" Step="1" Default="2" PosX="10" PosY="10" Width="200" Height="20"/>
    <Parameter ID="cmb" Type="ComboBox" Label="Rate" Default="1" PosX="10" PosY="40" Width="120" Height="24">
      <ComboBox><Item ID="1" Text="24"/><Item ID="2" Text="25"/><Item ID="4" Text="30 Drop Frame"/></ComboBox>
    </Parameter>
    <Parameter ID="tgl" Type="ToggleButton" Label="Loop" PosX="10" PosY="70" Width="100" Height="24"/>
    <Parameter ID="rad1" Type="RadioButton" Label="A" Default="1" PosX="10" PosY="100" Width="50" Height="24"><RadioButton GroupID="7" Edge="Left"/></Parameter>
    <Parameter ID="rad2" Type="RadioButton" Label="B" PosX="60" PosY="100" Width="50" Height="24"><RadioButton GroupID="7" Edge="Right"/></Parameter>
    <Parameter ID="txt" Type="TextButton" Label="Go" PosX="10" PosY="130" Width="80" Height="24"/>
    <Parameter ID="lbl" Type="Label" PosX="10" PosY="160" Width="80" Height="24"><Label Mouse="true">click</Label></Parameter>
    <Parameter ID="plain" Type="Label" PosX="100" PosY="160" Width="80" Height="24"><Label>still</Label></Parameter>
    <Parameter ID="edt" Type="TextEditor" PosX="10" PosY="190" Width="80" Height="24"/>
    <Parameter ID="grp" Type="Group" Label="Frame" PosX="5" PosY="5" Width="300" Height="250"/>)";

class Reports : public UiFixture
{
protected:
    void SetUp() override
    {
        // Has to come first: the base creates the engine that build() dereferences and attaches
        // the recorder.
        UiFixture::SetUp();
        build (onePanel (everyStandardType));
    }
};

TEST_F (Reports, EveryStandardControlReportsUnderItsId)
{
    // Synchronous notifications report before the call returns, so sld and cmb lead the expected
    // list. The new values must differ from the defaults 2 and 1, as JUCE does not notify an
    // unchanged value.
    PluginUI::findById (ui->sliders, "sld")->setValue (7.0, juce::sendNotificationSync);
    PluginUI::findById (ui->comboBoxes, "cmb")->setSelectedId (4, juce::sendNotificationSync);
    PluginUI::findById (ui->toggleButtons, "tgl")->triggerClick();
    PluginUI::findById (ui->textButtons, "rad2")->triggerClick();
    PluginUI::findById (ui->textButtons, "txt")->triggerClick();
    // triggerClick only posts the click, so nothing has been toggled or reported until the loop
    // runs. The second click on tgl then takes it from on to off, giving 1.0 first and 0.0 later.
    pumpMessages();
    PluginUI::findById (ui->toggleButtons, "tgl")->triggerClick();
    pumpMessages();

    auto* label = dynamic_cast<PluginUI::ClickableLabel*> (PluginUI::findById (ui->labels, "lbl"));
    ASSERT_NE (label, nullptr);
    // Called directly rather than posted, so this report is in the list at once and needs no
    // further pumping.
    label->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      label, label, juce::Time(), {}, juce::Time(), 1, false));

    // Clicking rad2 switches rad1 off through the radio group, which JUCE notifies
    // as a click of rad1 before rad2's own.
    const std::vector<Report> expected {
        { "TF", "sld", 7.0 }, { "TF", "cmb", 4.0 }, { "TF", "tgl", 1.0 }, { "TF", "rad1", 0.0 }, { "TF", "rad2", 1.0 },
        { "TF", "txt", 0.0 }, { "TF", "tgl", 0.0 }, { "TF", "lbl", 0.0 },
    };
    // Compares order and length too: a doubled, missing or early report fails as surely as a wrong
    // value.
    EXPECT_EQ (reports, expected);
    EXPECT_FALSE (PluginUI::findById (ui->textButtons, "rad1")->getToggleState());
}

TEST_F (Reports, PlainLabelsAndEditorsDoNotReport)
{
    auto* plain = PluginUI::findById (ui->labels, "plain");
    EXPECT_EQ (dynamic_cast<PluginUI::ClickableLabel*> (plain), nullptr);
    EXPECT_FALSE (uitest::interceptsClicks (*plain));
    // The true asks the editor to announce the change, so the empty list shows that an announced
    // edit is not reported either.
    PluginUI::findById (ui->textEditors, "edt")->setText ("typed", true);
    pumpMessages();
    EXPECT_TRUE (reports.empty());
}

// Without callbacks every event still acts on its control and nothing calls an empty
// callback (which would throw); a callback set afterwards hears the next event.
TEST_F (UiFixture, NothingFailsWithoutCallbacks)
{
    // Wrapped by hand because a second panel is needed: with one tab, switching to index 1 would
    // change nothing.
    const juce::String opening = "<?xml version=\"1.0\"?>\n<Product Code=\"TF\" Width=\"640\" Height=\"480\">"
                                 "<MainWindow><Panel ID=\"panel_a\" Name=\"A\">";
    build (opening + everyStandardType + "</Panel><Panel ID=\"panel_b\" Name=\"B\"/></MainWindow></Product>");
    ASSERT_EQ (ui->tabs->getNumTabs(), 2);
    // Cleared after the build because SetUp has already installed the recorder here.
    ui->onValueChanged = nullptr;
    ui->onTabChanged = nullptr;
    ui->onMidiMessage = nullptr;

    auto* slider = PluginUI::findById (ui->sliders, "sld");
    auto* toggle = PluginUI::findById (ui->toggleButtons, "tgl");
    slider->setValue (3.0, juce::sendNotificationSync);
    toggle->triggerClick();
    PluginUI::findById (ui->textButtons, "txt")->triggerClick();
    pumpMessages();
    ui->handleNoteOn (&ui->keyboardState, 1, 60, 1.0f);
    ui->handleNoteOff (&ui->keyboardState, 1, 60, 0.0f);
    ui->tabs->setCurrentTabIndex (1);

    EXPECT_DOUBLE_EQ (slider->getValue(), 3.0);
    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_EQ (ui->tabs->getCurrentTabIndex(), 1);

    uitest::recordReports (*ui, reports);
    // The slider stands at 3.0 from the silent phase, so 4.0 is a real change. Exactly one report
    // also proves that nothing was recorded before.
    slider->setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (reports, (std::vector<Report> { { "TF", "sld", 4.0 } }));
}

TEST_F (Reports, SetValueByIdChangesControlsWithoutReports)
{
    ui->setValueById ("tgl", 1.0f);
    // 0.5 already counts as on, while 0.0 for rad1 and -1.0 for tgl further down count as off.
    ui->setValueById ("txt", 0.5f);
    ui->setValueById ("rad1", 0.0f);
    ui->setValueById ("sld", 9.0f);
    // The fraction is cut off, not rounded: 2.9 selects item 2, where rounding would ask for ID 3,
    // which the box lacks. Likewise 0.3 below becomes 0 and clears the selection.
    ui->setValueById ("cmb", 2.9f);
    ui->setValueById ("lbl", 1.0f);       // labels carry no value
    ui->setValueById ("nobody", 1.0f);
    pumpMessages();

    EXPECT_TRUE (PluginUI::findById (ui->toggleButtons, "tgl")->getToggleState());
    EXPECT_TRUE (PluginUI::findById (ui->textButtons, "txt")->getToggleState());
    EXPECT_FALSE (PluginUI::findById (ui->textButtons, "rad1")->getToggleState());
    EXPECT_DOUBLE_EQ (PluginUI::findById (ui->sliders, "sld")->getValue(), 9.0);
    EXPECT_EQ (PluginUI::findById (ui->comboBoxes, "cmb")->getSelectedId(), 2);
    EXPECT_EQ (PluginUI::findById (ui->labels, "lbl")->getText(), "click");

    ui->setValueById ("cmb", 0.3f);   // item ID 0: no entry
    EXPECT_EQ (PluginUI::findById (ui->comboBoxes, "cmb")->getSelectedId(), 0);
    ui->setValueById ("tgl", -1.0f);
    EXPECT_FALSE (PluginUI::findById (ui->toggleButtons, "tgl")->getToggleState());
    EXPECT_TRUE (reports.empty());
}

TEST_F (UiFixture, DuplicateIdsFindTheFirstAndSetValueReachesAll)
{
    build (onePanel (R"(<Parameter ID="dup" Type="ToggleButton" Label="first"/>
                        <Parameter ID="dup" Type="ToggleButton" Label="second"/>
                        <Parameter ID="Dup" Type="ToggleButton" Label="other case"/>)"));
    ASSERT_EQ (ui->toggleButtons.size(), 3);
    EXPECT_EQ (PluginUI::findById (ui->toggleButtons, "dup"), ui->toggleButtons[0]);
    // IDs match by exact case, and an ID nobody has yields null.
    EXPECT_EQ (PluginUI::findById (ui->toggleButtons, "DUP"), nullptr);

    ui->setValueById ("dup", 1.0f);
    EXPECT_TRUE (ui->toggleButtons[0]->getToggleState());
    EXPECT_TRUE (ui->toggleButtons[1]->getToggleState());
    EXPECT_FALSE (ui->toggleButtons[2]->getToggleState());
}

TEST_F (UiFixture, KeyboardNotesBecomeFourByteMidiMessages)
{
    std::vector<juce::MidiMessage> messages;
    ui->onMidiMessage = [&] (const juce::MidiMessage& m) { messages.push_back (m); };
    ui->keyboardState.addListener (ui.get());
    // The note must go on first, since the keyboard state passes on a note-off only for a note
    // that is down.
    ui->keyboardState.noteOn (1, 60, 1.0f);
    ui->keyboardState.noteOff (1, 60, 0.5f);
    ui->handleNoteOn (&ui->keyboardState, 16, 127, 0.999f);
    ui->keyboardState.removeListener (ui.get());

    ASSERT_EQ (messages.size(), 3u);
    auto bytes = [] (const juce::MidiMessage& m) { return std::vector<int> (m.getRawData(), m.getRawData() + m.getRawDataSize()); };
    // The status byte holds the channel less one, so channel 16 gives 0x9F. Velocity is scaled by
    // 127 and cut off: 0.5 gives 63.5, sent as 63, and 0.999 gives 126.87, sent as 126. The fourth
    // byte stays 0.
    EXPECT_EQ (bytes (messages[0]), (std::vector<int> { 0x90, 60, 127, 0 }));
    EXPECT_EQ (bytes (messages[1]), (std::vector<int> { 0x80, 60, 63, 0 }));
    EXPECT_EQ (bytes (messages[2]), (std::vector<int> { 0x9F, 127, 126, 0 }));
    EXPECT_EQ (messages[0].getTimeStamp(), 0.0);
}

TEST (PluginUIConstruction, EmptyEngineWithItsLookAndFeel)
{
    PluginUI ui;
    EXPECT_EQ (&ui.getLookAndFeel(), &ui.engineLookAndFeel);
    EXPECT_EQ (ui.tabs->getParentComponent(), &ui);
    EXPECT_EQ (ui.tabs->findColour (juce::TabbedComponent::outlineColourId).getARGB(), 0u);
    EXPECT_EQ (ui.engineLookAndFeel.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xFFE2DD20u);
    EXPECT_EQ (ui.engineLookAndFeel.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xFA101010u);
    EXPECT_FALSE (ui.runsInStandaloneApp);   // a test run has no JUCEApplication
    EXPECT_EQ (ui.restrictionEnvironment(), juce::String());
    ui.setSize (320, 200);
    EXPECT_EQ (ui.tabs->getBounds(), juce::Rectangle<int> (0, 0, 320, 200));
}

TEST (PluginUIConstruction, DefaultSettingsFactoryIsTakenByNewEngines)
{
    int calls = 0;
    PluginUI::setDefaultSettingsComponentFactory ([&calls] (const PluginUI::SettingsPageRequest&) -> std::unique_ptr<juce::Component>
    {
        ++calls;
        return std::make_unique<juce::Component>();
    });
    {
        PluginUI ui;
        ui.runsInStandaloneApp = true;
        // The trailing space keeps the replacement to the opening tag; the closing one has no
        // match.
        ui.ParseXmlUI (onePanel ("").replace ("<Panel ", "<Panel SpecialFunction=\"AudioMidiSettings\" "));
        // An EXPECT, not an ASSERT: a failure must not leave the test before the default is reset.
        EXPECT_NE (ui.settingsComponent, nullptr);
    }
    // The default outlives this test and its lambda refers to the local calls, so leaving it set
    // would give later engines a dangling reference.
    PluginUI::setDefaultSettingsComponentFactory ({});
    EXPECT_EQ (calls, 1);
}

TEST (PluginUIConstruction, WithoutASettingsFactoryTheSettingsPageStaysEmpty)
{
    PluginUI ui;
    ui.runsInStandaloneApp = true;
    ui.ParseXmlUI (onePanel ("").replace ("<Panel ", "<Panel SpecialFunction=\"AudioMidiSettings\" "));
    // The page still gets its tab; only the component inside it is absent. This relies on no
    // default factory being left set by another test.
    EXPECT_EQ (ui.tabs->getNumTabs(), 1);
    EXPECT_EQ (ui.settingsComponent, nullptr);
}
} // namespace
