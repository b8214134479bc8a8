// The rows of the settings page below the device selector: "Freewheel:" (where it sits,
// what it shows, that it sets the processor's freewheel time, that the time survives a
// restart) and the generator's rows (jam mode and user bits).

#include "ShellTestSupport.h"

#include "PluginProcessor.h"
#include "shell/FreewheelSetting.h"
#include "shell/GeneratorSetting.h"
#include "shell/HostSettingsPage.h"
#include "shell/Kel_StandaloneFilterApp.h"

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

// Searches the page's direct children and returns the first of the wanted type, or null. The page
// still owns the row.
template <typename Row = FreewheelSetting>
Row* findRow (juce::Component& page)
{
    for (auto* child : page.getChildren())
        if (auto* row = dynamic_cast<Row*> (child))
            return row;
    return nullptr;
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
    EXPECT_EQ (row->getY(), selector.getBottom());
    EXPECT_LE (row->getBottom(), page->getHeight());
    // 35 percent of the page width: 600 * 35 / 100 = 210. The label has to end at that same x.
    EXPECT_EQ (row->choice.getX(), 600 * 35 / 100);
    EXPECT_EQ (row->label.getText(), "Freewheel:");
    EXPECT_EQ (row->label.getParentComponent(), row);
    EXPECT_EQ (row->label.getRight(), row->choice.getX());

    // Taller rows make the selector taller; the freewheel row moves down with it.
    const int before = row->getY();
    // No message loop runs between this call and the checks, so the page has to move its rows
    // within the call itself.
    selector.setItemHeight (30);
    EXPECT_GT (row->getY(), before);
    EXPECT_EQ (row->getY(), selector.getBottom());
    EXPECT_EQ (row->getHeight(), 30);

    EXPECT_EQ (row->choice.findColour (juce::ComboBox::backgroundColourId), juce::Colours::teal);
    // Compares addresses: the row must use the page's own look-and-feel object, not an equal copy.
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
        // Same as getY() >= getBottom(): the rows may touch but not overlap. If freewheel ends at
        // 500, a y of 500 passes and 499 fails.
        EXPECT_GT (rows->getY(), freewheel->getBottom() - 1);
        EXPECT_LE (rows->getBottom(), page->getHeight());
        EXPECT_EQ (rows->mode.getX(), 600 * 35 / 100);
        EXPECT_EQ (rows->modeLabel.getText(), "Generator:");
        EXPECT_EQ (rows->mode.getText(), "Free run");
        EXPECT_EQ (rows->userBits.getText(), "00000000");

        // Selects by item id, so renumbering the menu items breaks this test even if their texts
        // stay the same.
        rows->mode.setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (processorOf (*window).getGeneratorMode(), Mode::jamContinuous);
        rows->userBits.setText ("c0ffee01");
        // Calls the handler directly in place of a key press. It commits the typed text and
        // rewrites it in upper case, so c0ffee01 comes back as C0FFEE01.
        rows->userBits.onReturnKey();
        EXPECT_EQ (processorOf (*window).getGeneratorUserBits(), 0xc0ffee01u);
        EXPECT_EQ (rows->userBits.getText(), "C0FFEE01");
        page.reset();
    }   // closing the window saves the processor's state

    auto window = makeWindow (&props);
    EXPECT_EQ (processorOf (*window).getGeneratorMode(), Mode::jamContinuous);
    EXPECT_EQ (processorOf (*window).getGeneratorUserBits(), 0xc0ffee01u);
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
