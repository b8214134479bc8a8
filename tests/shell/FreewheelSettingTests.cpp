// The rows of the settings page below the device selector: "Freewheel:" (where it sits,
// what it shows, that it sets the processor's freewheel time, that the time survives a
// restart), the generator's rows (jam mode and user bits) and the network timecode
// section (lists refused with a line, kept across a restart); every row reachable on a
// page that scrolls.

#include "ShellTestSupport.h"

#include "PluginProcessor.h"
#include "shell/FreewheelSetting.h"
#include "shell/GeneratorSetting.h"
#include "shell/MidiInputSetting.h"
#include "shell/HostSettingsPage.h"
#include "shell/Kel_StandaloneFilterApp.h"
#include "shell/NetworkSetting.h"

#include <gtest/gtest.h>

using KelStandalone::FreewheelSetting;
using KelStandalone::StandaloneFilterWindow;
using KelStandalone::StandalonePluginHolder;

namespace
{
// gtest calls SetUp once, before the first test in the program runs, so the call is already in
// place when a window here sets up its audio device.
struct NoJackServer : ::testing::Environment
{
    void SetUp() override { shelltest::useNoJackServer(); }
};
// Registered during static initialisation. gtest takes ownership and deletes the object, so
// nothing here may delete it; the variable exists to make the call happen.
const auto* const noJackServer = ::testing::AddGlobalTestEnvironment (new NoJackServer);

// The caller keeps props and must let it outlive the window. Passing the same set to a second
// window is how these tests play a restart.
std::unique_ptr<StandaloneFilterWindow> makeWindow (juce::PropertySet* props)
{
    return std::make_unique<StandaloneFilterWindow> ("Tachyframe", juce::Colours::darkgrey, props, false, juce::String(), nullptr,
                                                     juce::Array<StandaloneFilterWindow::InOutPair> { StandaloneFilterWindow::InOutPair { 2, 2 } }, false);
}

PluginProjectAudioProcessor& processorOf (StandaloneFilterWindow& window)
{
    // A cast to a reference throws std::bad_cast if the holder has another kind of processor, so
    // there is no null to check. The result is valid while the window lives.
    return dynamic_cast<PluginProjectAudioProcessor&> (*window.getPluginHolder()->processor);
}

// The settings page as the front panel builds it: 600 wide and 690 high.
std::unique_ptr<juce::Component> makePage()
{
    PluginUI::SettingsPageRequest request;
    request.backgroundColour = juce::Colours::black;
    request.contentColour = juce::Colours::teal;
    // The request names no window, yet the page works on the processor of the window that is open.
    // Tests therefore make the window first and destroy the page before it.
    auto page = KelStandalone::makeHostSettingsComponent (request);
    // Setting the bounds lays out the rows, so positions mean something from here on.
    if (page != nullptr)
        page->setBounds (0, 0, 600, 690);
    return page;
}

// The page's rows sit in its scrolled content.
template <typename Row = FreewheelSetting>
Row* findRow (juce::Component& page)
{
    for (auto* child : page.getChildren())
    {
        if (auto* row = dynamic_cast<Row*> (child))
            return row;
        if (auto* inner = findRow<Row> (*child))
            return inner;
    }
    return nullptr;
}

// The row can be scrolled into view in a viewport as the front panel's settings
// page has it (no scroll bars, scrolled by wheel or drag), showing 470 of the page's
// rows at a time.
bool reachable (juce::Component& page, juce::Component& row)
{
    for (auto* c = &row; c != &page; c = c->getParentComponent())
        if (c == nullptr || ! c->isVisible())
            return false;
    const auto inPage = page.getLocalArea (&row, row.getLocalBounds());
    juce::Viewport viewport;
    viewport.setScrollBarsShown (false, false, true, false);
    viewport.setBounds (0, 0, page.getWidth(), 470);
    viewport.setViewedComponent (&page, false);
    viewport.setViewPosition (0, juce::jmax (0, inPage.getBottom() - viewport.getMaximumVisibleHeight()));
    const bool shown = viewport.getViewArea().contains (inPage);
    viewport.setViewedComponent (nullptr, false);
    page.setTopLeftPosition (0, 0);
    return shown;
}

// Picks a menu item as a click does.
void choose (FreewheelSetting& row, const juce::String& text)
{
    // The synchronous notification reaches the processor before this returns, so callers can check
    // it at once. A text that matches no item changes nothing, and choosing the item already shown
    // sends no notification.
    for (int i = 0; i < row.choice.getNumItems(); ++i)
        if (row.choice.getItemText (i) == text)
            row.choice.setSelectedId (row.choice.getItemId (i), juce::sendNotificationSync);
}

class FreewheelPage : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so settings start empty and do not leak between
    // tests. As a member it also outlives the windows local to a test body.
    juce::PropertySet props;
};
}   // namespace

TEST_F (FreewheelPage, RowFollowsTheDeviceSelectorOnThePagesLook)
{
    auto window = makeWindow (&props);
    auto page = makePage();
    ASSERT_NE (page, nullptr);
    auto* settings = dynamic_cast<StandalonePluginHolder::SettingsComponent*> (page.get());
    ASSERT_NE (settings, nullptr);
    auto* row = findRow (*page);
    ASSERT_NE (row, nullptr);

    // Below the selector's last row, inside the page, the choice in line with the selector's.
    auto& selector = settings->deviceSelector;
    EXPECT_TRUE (row->isVisible());
    EXPECT_EQ (row->getY(), selector.getBottom() + selector.getItemHeight());   // below the "Timecode:" heading
    EXPECT_EQ (row->getParentComponent(), selector.getParentComponent());
    EXPECT_TRUE (reachable (*page, *row));
    EXPECT_EQ (row->choice.getX(), selector.proportionOfWidth (0.35f));   // the selector's own column
    EXPECT_EQ (row->label.getText(), "Freewheel:");
    EXPECT_EQ (row->label.getParentComponent(), row);
    EXPECT_EQ (row->label.getRight(), row->choice.getX());

    // Taller rows make the selector taller; the freewheel row moves down with it.
    const int before = row->getY();
    selector.setItemHeight (30);
    EXPECT_GT (row->getY(), before);
    EXPECT_EQ (row->getY(), selector.getBottom() + 30);
    EXPECT_EQ (row->getHeight(), 30);

    EXPECT_EQ (row->choice.findColour (juce::ComboBox::backgroundColourId), juce::Colours::teal);
    EXPECT_EQ (&row->getLookAndFeel(), &settings->settingsLookAndFeel);
}

TEST_F (FreewheelPage, ShowsAndSetsTheProcessorsTime)
{
    PluginProjectAudioProcessor processor;

    // What the row shows for a time the processor has: an item, or the time itself.
    struct Shown
    {
        double seconds;
        const char* text;
        bool isItem;
    };
    // clang-format off
    const Shown shown[] = { { 0.0, "Off", true }, { 0.5, "0.5 s", true }, { 1.0, "1 s", true },
                            { 10.0, "10 s", true }, { 1.5, "1.5 s", false }, { 7.25, "7.25 s", false } };
    // clang-format on
    for (const auto& s : shown)
    {
        SCOPED_TRACE (s.text);
        processor.setFreewheelSeconds (s.seconds);
        // A new row is built for each time, after the processor has it, because this checks what
        // the row shows when it opens.
        FreewheelSetting row (processor);
        EXPECT_EQ (row.choice.getText(), s.text);
        // A combo box reports id 0 when its text belongs to no item. At 1.5 seconds it shows "1.5
        // s" with id 0; at 1.0 it shows "1 s" with a real id.
        EXPECT_EQ (row.choice.getSelectedId() != 0, s.isItem);
        EXPECT_EQ (processor.getFreewheelSeconds(), s.seconds);   // showing changes nothing
    }

    // Every item sets its time.
    FreewheelSetting row (processor);
    for (size_t i = 0; i < FreewheelSetting::choices.size(); ++i)
    {
        const auto text = FreewheelSetting::describe (FreewheelSetting::choices[i]);
        SCOPED_TRACE (text);
        // 7.25 is not among the choices, so the check below cannot pass on a value left over from
        // the previous round.
        processor.setFreewheelSeconds (7.25);
        choose (row, text);
        EXPECT_EQ (row.choice.getText(), text);
        EXPECT_EQ (processor.getFreewheelSeconds(), FreewheelSetting::choices[i]);
    }
}

TEST_F (FreewheelPage, ChosenTimeSurvivesARestart)
{
    {
        auto window = makeWindow (&props);
        // With empty settings the processor starts at its default, which the row below shows as "1
        // s".
        EXPECT_EQ (processorOf (*window).getFreewheelSeconds(), PluginProjectAudioProcessor::defaultFreewheelSeconds);
        auto page = makePage();
        ASSERT_NE (page, nullptr);
        auto* row = findRow (*page);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->choice.getText(), "1 s");
        choose (*row, "10 s");
        EXPECT_EQ (processorOf (*window).getFreewheelSeconds(), 10.0);
    }   // closing the window saves the processor's state

    auto window = makeWindow (&props);
    EXPECT_EQ (processorOf (*window).getFreewheelSeconds(), 10.0);
    auto page = makePage();
    ASSERT_NE (page, nullptr);
    auto* row = findRow (*page);
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->choice.getText(), "10 s");

    choose (*row, "Off");
    page.reset();   // before the holder it belongs to
    // Close the old window before making the next. A plain assignment would build the new window
    // first, and it would read props before the old one had saved "Off".
    window.reset();
    window = makeWindow (&props);
    EXPECT_EQ (processorOf (*window).getFreewheelSeconds(), 0.0);
}

TEST_F (FreewheelPage, GeneratorRowsSitBelowFreewheelAndSurviveARestart)
{
    using KelStandalone::GeneratorSetting;
    using Mode = PluginProjectAudioProcessor::GeneratorMode;
    {
        auto window = makeWindow (&props);
        auto page = makePage();
        ASSERT_NE (page, nullptr);
        auto* freewheel = findRow (*page);
        auto* rows = findRow<GeneratorSetting> (*page);
        ASSERT_TRUE (freewheel != nullptr && rows != nullptr);
        EXPECT_GT (rows->getY(), freewheel->getBottom() - 1);
        EXPECT_TRUE (reachable (*page, *rows));
        EXPECT_EQ (rows->mode.getX(), rows->proportionOfWidth (0.35f));
        EXPECT_EQ (rows->modeLabel.getText(), "Generator:");
        EXPECT_EQ (rows->mode.getText(), "Free run");
        EXPECT_EQ (rows->userBits.getText(), "00000000");

        rows->mode.setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (processorOf (*window).getGeneratorMode(), Mode::jamContinuous);
        rows->userBits.setText ("c0ffee01");
        rows->userBits.onReturnKey();
        EXPECT_EQ (processorOf (*window).getGeneratorUserBits(), 0xc0ffee01u);
        EXPECT_EQ (rows->userBits.getText(), "C0FFEE01");
        page.reset();
    }   // closing the window saves the processor's state

    auto window = makeWindow (&props);
    EXPECT_EQ (processorOf (*window).getGeneratorMode(), Mode::jamContinuous);
    EXPECT_EQ (processorOf (*window).getGeneratorUserBits(), 0xc0ffee01u);
}

TEST_F (FreewheelPage, NetworkSectionRefusesBadListsAndSurvivesARestart)
{
    using KelStandalone::NetworkSetting;
    {
        auto window = makeWindow (&props);
        auto page = makePage();
        ASSERT_NE (page, nullptr);
        auto* rows = findRow<NetworkSetting> (*page);
        auto* generator = findRow<KelStandalone::GeneratorSetting> (*page);
        ASSERT_TRUE (rows != nullptr && generator != nullptr);
        EXPECT_GT (rows->getY(), generator->getBottom() - 1);
        EXPECT_EQ (rows->heading.getText(), "Network timecode:");
        EXPECT_EQ (rows->artNetTargets.getX(), rows->proportionOfWidth (0.35f));
        EXPECT_EQ (rows->getWidth(), generator->getWidth());
        // Every row of the page can be scrolled into view, the last one too.
        EXPECT_TRUE (reachable (*page, rows->status));
        EXPECT_TRUE (reachable (*page, *findRow (*page)));

        auto& processor = processorOf (*window);
        rows->artNetTargets.setText ("127.0.0.1@3+2, 2.255.255.255");
        rows->oscTargets.setText ("localhost:9000");
        rows->artNetOn.setToggleState (true, juce::sendNotificationSync);
        rows->commit();
        EXPECT_TRUE (processor.getNetworkTimecode().artNetOn);
        EXPECT_EQ (processor.getNetworkTimecode().artNetTargets, "127.0.0.1@3+2, 2.255.255.255");
        EXPECT_EQ (window->getPluginHolder()->networkTimecode.getSettings().artNet.size(), 2u);
        EXPECT_TRUE (window->getPluginHolder()->networkTimecode.isRunning());

        // A list that does not parse: one line, and nothing changes.
        struct Bad
        {
            const char* artNet;
            const char* osc;
            const char* says;
        };
        const Bad bad[] = { { "127.0.0.1@256", "localhost:9000", "stream must be 0 to 255" },
                            { "127.0.0.1:0", "localhost:9000", "port must be 1 to 65535" },
                            { "127.0.0.1", "localhost", "has no port" } };
        for (const auto& b : bad)
        {
            SCOPED_TRACE (b.says);
            rows->artNetTargets.setText (b.artNet);
            rows->oscTargets.setText (b.osc);
            rows->commit();
            EXPECT_TRUE (rows->status.getText().contains (b.says)) << rows->status.getText();
            EXPECT_FALSE (rows->status.getText().containsChar ('\n'));
            EXPECT_EQ (processor.getNetworkTimecode().artNetTargets, "127.0.0.1@3+2, 2.255.255.255");
            EXPECT_EQ (processor.getNetworkTimecode().oscTargets, "localhost:9000");
            EXPECT_EQ (window->getPluginHolder()->networkTimecode.getSettings().artNet.size(), 2u);
        }
        rows->artNetTargets.setText ("127.0.0.1@3+2");
        rows->oscTargets.setText ("localhost:9000");
        rows->commit();
        EXPECT_EQ (rows->status.getText(), "0 frames sent");
        page.reset();
    }   // closing the window saves the processor's state

    auto window = makeWindow (&props);
    const auto& saved = processorOf (*window).getNetworkTimecode();
    EXPECT_TRUE (saved.artNetOn);
    EXPECT_EQ (saved.artNetTargets, "127.0.0.1@3+2");
    EXPECT_EQ (saved.oscTargets, "localhost:9000");
    const auto& settings = window->getPluginHolder()->networkTimecode.getSettings();
    ASSERT_EQ (settings.artNet.size(), 1u);
    EXPECT_EQ (settings.artNet[0].streamId, 3);
    EXPECT_EQ (settings.artNet[0].offsetFrames, 2);
    EXPECT_EQ (settings.osc.size(), 1u);
}

// Follow MTC is saved like the other modes, and the "MIDI Input:" row sits below the
// generator's, reachable, offering "None" where the machine has no MIDI input.
TEST_F (FreewheelPage, FollowMtcSurvivesARestartAndTheMidiInputRowIsReachable)
{
    using Mode = PluginProjectAudioProcessor::GeneratorMode;
    {
        auto window = makeWindow (&props);
        auto page = makePage();
        ASSERT_NE (page, nullptr);
        auto* rows = findRow<KelStandalone::GeneratorSetting> (*page);
        auto* midiIn = findRow<KelStandalone::MidiInputSetting> (*page);
        ASSERT_TRUE (rows != nullptr && midiIn != nullptr);
        EXPECT_GT (midiIn->getY(), rows->getBottom() - 1);
        EXPECT_TRUE (reachable (*page, *midiIn));
        EXPECT_EQ (midiIn->label.getText(), "MIDI Input:");
        EXPECT_EQ (midiIn->choice.getItemText (0), "None");
        EXPECT_EQ (midiIn->choice.getNumItems(), juce::MidiInput::getAvailableDevices().size() + 1);

        rows->mode.setSelectedId (4, juce::sendNotificationSync);
        EXPECT_EQ (processorOf (*window).getGeneratorMode(), Mode::followMtc);
        page.reset();
    }
    auto window = makeWindow (&props);
    EXPECT_EQ (processorOf (*window).getGeneratorMode(), Mode::followMtc);
}

TEST (GeneratorUserBits, ReadsEightHexDigitsOrNothing)
{
    using KelStandalone::GeneratorSetting;
    // Spaces between digits are skipped, so "12 34 56 78" reads as 0x12345678. Empty text, a ninth
    // digit, a sign or a letter beyond F is refused; bits in those rows is a filler that is not
    // compared.
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t bits;
    };
    // clang-format off
    const Case cases[] = { { "0", true, 0 }, { "1a2b3c4d", true, 0x1a2b3c4du }, { "FFFFFFFF", true, 0xffffffffu },
                           { "12 34 56 78", true, 0x12345678u }, { "", false, 0 }, { "123456789", false, 0 },
                           { "12g4", false, 0 }, { "-1", false, 0 } };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Starts at a value no case expects, so "0" passes only if the parser really writes zero.
        uint32_t bits = 0xdeadbeef;
        EXPECT_EQ (GeneratorSetting::parseUserBits (c.text, bits), c.ok);
        if (c.ok)
        {
            EXPECT_EQ (bits, c.bits);
        }
    }
    // Formatting pads with zeros to eight upper-case digits.
    EXPECT_EQ (GeneratorSetting::describeUserBits (0xabcu), "00000ABC");
}
