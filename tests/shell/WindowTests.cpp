// The main window, its content, the settings component and the settings file, with
// real windows on a private Xvfb display.

#include "ShellTestSupport.h"

#include "PluginEditor.h"
#include "shell/HostSettingsPage.h"
#include "shell/Kel_StandaloneFilterApp.h"
#include "SettingsFileRepair.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

using KelStandalone::StandaloneFilterApp;
using KelStandalone::StandaloneFilterWindow;
using KelStandalone::StandalonePluginHolder;
using Content = StandaloneFilterWindow::MainContentComponent;

namespace
{
// The windows' holders look for a JACK server; this points them at one nobody runs.
struct NoJackServer : ::testing::Environment
{
    // GoogleTest runs this once, before the first test, so the setting is in place before any
    // window creates its holder.
    void SetUp() override { shelltest::useNoJackServer(); }
};
// Initialising this constant registers the environment before main can start the tests. GoogleTest
// takes ownership of the object and deletes it, so nothing here may.
const auto* const noJackServer = ::testing::AddGlobalTestEnvironment (new NoJackServer);

// The window borrows props and writes its state back there while it is being destroyed. The set
// must therefore outlive the window, and the tests read the results only after the window is gone.
std::unique_ptr<StandaloneFilterWindow> makeWindow (juce::PropertySet* props)
{
    return std::make_unique<StandaloneFilterWindow> ("Tachyframe", juce::Colours::darkgrey, props, false, juce::String(), nullptr,
                                                     juce::Array<StandaloneFilterWindow::InOutPair> { StandaloneFilterWindow::InOutPair { 2, 2 } }, false);
}

// The part of the primary display left free by task bars and the like. The pointer is dereferenced
// unchecked, so a display must be present.
juce::Rectangle<int> primaryArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}

// Walks the tree depth first and appends each match to found, which is not cleared first. The
// parent itself is not tested, only what lies below it.
template <typename ComponentType>
void collect (juce::Component& parent, juce::Array<ComponentType*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* c = dynamic_cast<ComponentType*> (child))
            found.add (c);
        // Recurses into matches as well, so a component nested inside another of the same type is
        // found too.
        collect (*child, found);
    }
}

// Visibility is not checked, so the text of a hidden label counts as present.
juce::StringArray labelTexts (juce::Component& parent)
{
    juce::Array<juce::Label*> labels;
    collect (parent, labels);
    juce::StringArray texts;
    for (auto* l : labels)
        texts.add (l->getText());
    return texts;
}
} // namespace

//==============================================================================
struct PositionCase
{
    const char* x;   // nullptr: key absent
    const char* y;
    bool centred;
    // Read only when centred is false; the centred position is computed from the display and the
    // window size instead.
    int expectedX = 0, expectedY = 0;
};

class WindowPosition : public ::testing::TestWithParam<PositionCase>
{
};

// Checks both directions of the rule: where a window opens for the given stored strings, and what
// it stores when it closes.
TEST_P (WindowPosition, FollowsTheStoredPositionRule)
{
    const auto& c = GetParam();
    juce::PropertySet props;
    if (c.x != nullptr) props.setValue ("windowX", juce::String (c.x));
    if (c.y != nullptr) props.setValue ("windowY", juce::String (c.y));

    auto window = makeWindow (&props);
    // Copied while the window exists, because the checks after the reset still need it.
    const auto bounds = window->getBounds();

    if (c.centred)
    {
        const auto area = primaryArea();
        // Integer halves, as in an area 1920 wide starting at 0 with a window 1024 wide: 960 - 512
        // = 448. Both coordinates are checked, so one unusable value must also discard a good one.
        EXPECT_EQ (bounds.getX(), area.getCentreX() - bounds.getWidth() / 2);
        EXPECT_EQ (bounds.getY(), area.getCentreY() - bounds.getHeight() / 2);
    }
    else
    {
        EXPECT_EQ (bounds.getPosition(), juce::Point<int> (c.expectedX, c.expectedY));
    }

    // Destroying the window writes its position. In the centred cases this replaces the absent or
    // unusable strings with the real coordinates.
    window.reset();
    EXPECT_EQ (props.getIntValue ("windowX"), bounds.getX());
    EXPECT_EQ (props.getIntValue ("windowY"), bounds.getY());
}

// A stored -100 in either coordinate counts as no position, while -20 is an ordinary one. Parsing
// is strict apart from surrounding blanks: " 300 " gives 300, but "12abc" and "1e3" are refused
// rather than cut to 12 and 1, and 99999999999 does not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P (Stored, WindowPosition,
                          ::testing::Values (PositionCase { nullptr, nullptr, true },
                                             PositionCase { "-100", "-100", true },
                                             PositionCase { "-100", "250", true },
                                             PositionCase { "250", "-100", true },
                                             PositionCase { "120", "80", false, 120, 80 },
                                             PositionCase { "0", "0", false, 0, 0 },
                                             PositionCase { " 300 ", "200", false, 300, 200 },
                                             PositionCase { "-20", "10", false, -20, 10 },   // partly off screen: kept
                                             PositionCase { "abc", "80", true },
                                             PositionCase { "12abc", "80", true },
                                             PositionCase { "", "", true },
                                             PositionCase { "1e3", "5", true },
                                             PositionCase { "99999999999", "5", true },
                                             PositionCase { "50000", "50000", true }));   // on no display

//==============================================================================
class MainWindow : public ::testing::Test
{
protected:
    // A fixture is built anew for each test, so the set starts empty. As a member it also outlives
    // the window that is local to the test body.
    juce::PropertySet props;
};

TEST_F (MainWindow, ClosingStoresAllFiveKeys)
{
    makeWindow (&props).reset();

    // containsKey is needed because getValue returns an empty string for a missing key too, which
    // would make the audioSetup check below pass with nothing stored.
    for (auto key : { "filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY" })
        EXPECT_TRUE (props.containsKey (key)) << key;

    EXPECT_EQ (props.getValue ("shouldMuteInput"), "0");
    EXPECT_EQ (props.getValue ("audioSetup"), "");   // no device was explicitly chosen
}

TEST_F (MainWindow, ShowsTheEditorAtItsSizeAndIsNotResizable)
{
    auto window = makeWindow (&props);
    auto* content = window->getMainContent();
    ASSERT_NE (content, nullptr);
    ASSERT_NE (content->getEditor(), nullptr);
    // The cast tells the plugin's own editor from any other kind of editor.
    EXPECT_NE (dynamic_cast<PluginProjectAudioProcessorEditor*> (content->getEditor()), nullptr);

    EXPECT_EQ (content->getEditor()->getBounds(), juce::Rectangle<int> (0, 0, 1024, 512));
    EXPECT_EQ (content->getBounds().getWidth(), 1024);
    EXPECT_EQ (content->getBounds().getHeight(), 512);

    // The window's outer size is the content plus this border, which depends on the title bar and
    // frame, so it is asked for rather than written as a number.
    const auto border = window->getContentComponentBorder();
    EXPECT_EQ (window->getWidth(), 1024 + border.getLeftAndRight());
    EXPECT_EQ (window->getHeight(), 512 + border.getTopAndBottom());

    EXPECT_FALSE (window->isResizable());
    EXPECT_FALSE (content->getNotificationArea().isVisible());
    EXPECT_EQ (window->getName(), "Tachyframe");
    EXPECT_EQ (window->getPluginHolder()->processor->getActiveEditor(), content->getEditor());
}

TEST_F (MainWindow, NotificationBarGrowsAndShrinksTheContent)
{
    auto window = makeWindow (&props);
    auto* content = window->getMainContent();
    const auto windowHeight = window->getHeight();

    // Called directly, so the test needs no audio device and no change of the mute setting.
    window->inputMutedChanged (true);
    EXPECT_TRUE (content->getNotificationArea().isVisible());
    EXPECT_EQ (content->getNotificationArea().getBounds(), juce::Rectangle<int> (0, 0, 1024, 30));
    // The editor moves down by the bar's 30 pixels and keeps its size, so the content becomes 30 +
    // 512 = 542 high and the window grows by the same 30.
    EXPECT_EQ (content->getEditor()->getBounds(), juce::Rectangle<int> (0, 30, 1024, 512));
    EXPECT_EQ (content->getHeight(), 542);
    EXPECT_EQ (window->getHeight(), windowHeight + 30);

    // Going back must restore the exact starting sizes; a leftover offset would add up with every
    // mute and unmute.
    window->inputMutedChanged (false);
    EXPECT_FALSE (content->getNotificationArea().isVisible());
    EXPECT_EQ (content->getEditor()->getBounds(), juce::Rectangle<int> (0, 0, 1024, 512));
    EXPECT_EQ (content->getHeight(), 512);
    EXPECT_EQ (window->getHeight(), windowHeight);
}

TEST_F (MainWindow, ContentFollowsTheEditorsOwnResize)
{
    auto window = makeWindow (&props);
    auto* content = window->getMainContent();

    // The size travels upwards here: the editor changes itself, the content adopts 800 x 400 and
    // the window adds its border.
    content->getEditor()->setSize (800, 400);
    EXPECT_EQ (content->getWidth(), 800);
    EXPECT_EQ (content->getHeight(), 400);
    EXPECT_EQ (window->getWidth(), 800 + window->getContentComponentBorder().getLeftAndRight());
}

TEST_F (MainWindow, ProcessorStateIsSavedOnClose)
{
    auto window = makeWindow (&props);
    // The processor is replaced below, so nothing may still be running the old one at that moment.
    window->getPluginHolder()->stopProcessing();
    auto blob = std::make_unique<shelltest::BlobProcessor>();
    blob->blob = juce::MemoryBlock ("abc", 3);
    // The editor belongs to the timecode processor; drop it before swapping processors.
    window->clearContentComponent();
    window->getPluginHolder()->processor = std::move (blob);
    window.reset();

    // JUCE's text form of a block is the byte count, a dot and then six bits per character, so
    // three bytes give "3." and four characters.
    EXPECT_EQ (props.getValue ("filterState"), juce::MemoryBlock ("abc", 3).toBase64Encoding());
}

//==============================================================================
struct NotificationLayoutCase
{
    int width;
    juce::Rectangle<int> button, label;
};

class NotificationLayout : public ::testing::TestWithParam<NotificationLayoutCase>
{
};

TEST_P (NotificationLayout, ButtonTakesTheRightEnd)
{
    // A do-nothing listener to satisfy the constructor. It is declared before the area and so is
    // destroyed after it.
    struct NoListener : juce::Button::Listener { void buttonClicked (juce::Button*) override {} } listener;
    Content::NotificationArea area (&listener);
    // setSize lays out the children before it returns, so the bounds can be read without running
    // the message loop.
    area.setSize (GetParam().width, Content::NotificationArea::height);

    EXPECT_EQ (area.settingsButton.getBounds(), GetParam().button);
    EXPECT_EQ (area.notification.getBounds(), GetParam().label);
    EXPECT_EQ (area.settingsButton.getButtonText(), "Settings...");
    EXPECT_EQ (area.notification.getText(), "Audio input is muted to avoid feedback loop");
    EXPECT_TRUE (area.isOpaque());
}

// A margin of 5 on each side leaves 1014 x 20 at width 1024. The button takes 70 from the right,
// starting at 1019 - 70 = 949, and the label keeps 944. At width 50 only 40 remain and the button
// gets them all. At width 6 the margins exceed the width, and both widths stop at 0 instead of
// going negative.
INSTANTIATE_TEST_SUITE_P (Widths, NotificationLayout,
                          ::testing::Values (NotificationLayoutCase { 1024, { 949, 5, 70, 20 }, { 5, 5, 944, 20 } },
                                             NotificationLayoutCase { 50, { 5, 5, 40, 20 }, { 5, 5, 0, 20 } },
                                             NotificationLayoutCase { 6, { 5, 5, 0, 20 }, { 5, 5, 0, 20 } }));

TEST (NotificationPaint, GoldenrodWithDarkBottomLine)
{
    struct NoListener : juce::Button::Listener { void buttonClicked (juce::Button*) override {} } listener;
    Content::NotificationArea area (&listener);
    area.setSize (200, Content::NotificationArea::height);

    // Paints the component into an image, so it need not be on the desktop.
    const auto image = area.createComponentSnapshot (area.getLocalBounds());
    // The point (2, 2) lies in the 5-pixel margin, where neither child covers the background. Row
    // 29 is the last of the 30, and column 199 shows that the line reaches the right edge.
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::lightgoldenrodyellow);
    EXPECT_EQ (image.getPixelAt (2, 29), juce::Colours::darkgoldenrod);
    EXPECT_EQ (image.getPixelAt (199, 29), juce::Colours::darkgoldenrod);
}

//==============================================================================
TEST_F (MainWindow, HostSettingsPageComesFromTheMainWindowOnTheDesktop)
{
    // Without a main window the host has no settings to lend: the page stays empty.
    EXPECT_EQ (KelStandalone::makeHostSettingsComponent ({}), nullptr);

    auto window = makeWindow (&props);
    PluginUI::SettingsPageRequest request;
    request.backgroundColour = juce::Colours::navy;
    request.contentColour = juce::Colours::teal;
    // The page works on the window's holder. Being declared after the window, it is destroyed
    // before it.
    auto page = KelStandalone::makeHostSettingsComponent (request);
    auto* settings = dynamic_cast<StandalonePluginHolder::SettingsComponent*> (page.get());
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->settingsLookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), juce::Colours::navy);
    EXPECT_EQ (settings->settingsLookAndFeel.findColour (juce::ComboBox::backgroundColourId), juce::Colours::teal);
}

//==============================================================================
TEST_F (MainWindow, SettingsComponentOffersMidiOutputOnly)
{
    auto window = makeWindow (&props);
    auto& holder = *window->getPluginHolder();

    StandalonePluginHolder::SettingsComponent settings (holder, holder.deviceManager, 2, 2);
    settings.setSize (600, 690);

    const auto texts = labelTexts (settings);
    EXPECT_TRUE (texts.contains ("MIDI Output:")) << texts.joinIntoString ("|");
    EXPECT_FALSE (texts.contains ("Active MIDI inputs:"));
    EXPECT_FALSE (texts.contains ("Feedback Loop:"));
    // The toggle exists but has no parent, so it is never shown; its link to the holder's setting
    // is still tested below.
    EXPECT_EQ (settings.muteToggle.getParentComponent(), nullptr);
    // The selector takes the full width from the top; it sets its own height to fit its rows.
    EXPECT_EQ (settings.deviceSelector.getBounds().withHeight (690), settings.getLocalBounds());

    // Addresses are compared: both components must use this very object, or colours set on it
    // would not reach the selector.
    EXPECT_EQ (&settings.getLookAndFeel(), &settings.settingsLookAndFeel);
    EXPECT_EQ (&settings.deviceSelector.getLookAndFeel(), &settings.settingsLookAndFeel);
    EXPECT_EQ (settings.findColour (juce::ResizableWindow::backgroundColourId), juce::Colours::black);
    EXPECT_EQ (settings.findColour (juce::ScrollBar::thumbColourId), juce::Colours::grey);
    EXPECT_TRUE (settings.isOpaque());

    // The toggle and the holder's setting are one value.
    settings.muteToggle.setToggleState (true, juce::sendNotificationSync);
    // Neither direction waits for the message loop: the click is sent synchronously, and the
    // toggle gives the new value as soon as the holder's setting changes.
    EXPECT_TRUE ((bool) holder.shouldMuteInput.getValue());
    holder.shouldMuteInput = false;
    EXPECT_FALSE (settings.muteToggle.getToggleState());

    const auto image = settings.createComponentSnapshot ({ 0, 0, 600, 690 });
    EXPECT_EQ (image.getPixelAt (599, 689), juce::Colours::black);
}

TEST_F (MainWindow, SettingsDialogIsFixedSizeAndClosesOnEscape)
{
    auto window = makeWindow (&props);
    window->getPluginHolder()->showAudioSettingsDialog();

    // Searches the desktop afresh on each call, because the dialog appears and goes away on its
    // own and a kept pointer could dangle.
    auto findDialog = []() -> juce::DialogWindow*
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                if (d->getName() == "Audio/MIDI Settings")
                    return d;
        return nullptr;
    };

    // An assertion rather than an expectation, since the pointer is dereferenced right below.
    ASSERT_TRUE (shelltest::pumpUntil ([&] { return findDialog() != nullptr; }));
    auto* dialog = findDialog();
    auto* content = dynamic_cast<StandalonePluginHolder::SettingsComponent*> (dialog->getContentComponent());
    ASSERT_NE (content, nullptr);
    // Without a window manager the native title bar has no frame, and JUCE hands the
    // space it had reserved for one to the content: at least 500 x 550 then.
    EXPECT_GE (content->getWidth(), 500);
    EXPECT_GE (content->getHeight(), 550);
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_EQ (dialog->getBackgroundColour(), juce::Colours::black);

    // Goes through Component, where keyPressed is public; the virtual call still reaches the
    // dialog's own handler. Handing the key over directly also avoids needing keyboard focus. Once
    // the dialog has closed, the dialog and content pointers must not be used.
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (shelltest::pumpUntil ([&] { return findDialog() == nullptr; }));
}

//==============================================================================
TEST (SettingsFileOptions, NameTheFileInTheApplicationDataFolder)
{
    const auto options = StandaloneFilterApp::makeSettingsOptions ("Tachyframe");
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Tachyframe").getChildFile ("Tachyframe.settings");
    EXPECT_EQ (options.getDefaultFile(), expected);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    // A change is written after this delay at the latest, unless saveIfNeeded or the destruction
    // of the properties file comes first.
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);

    // The flag must not move the file: user and common settings share one path.
    auto common = options;
    common.commonToAllUsers = true;
    EXPECT_EQ (common.getDefaultFile(), expected);
}

// The settings file as the application opens it, damaged in different ways: the
// window must come up with defaults and a well-formed file must be written on exit.
struct DamagedFile
{
    // Used in failure messages and, reduced to its letters, as the test's name, so it must stay
    // unique after that reduction.
    const char* name;
    // Its length is taken with strlen, so the content cannot hold a zero byte.
    const char* content;   // nullptr: no file at all
    bool setAside = false;   // the repair moves it out of the way whole
};

// Elements nested deeper than JUCE's reader can recurse.
const char* deeplyNestedSettings()
{
    // The case table keeps just the pointer, so the text has to be static to stay alive. The 60000
    // elements are never closed, which also makes the document incomplete.
    static const std::string text = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"filterState\">";
        for (int i = 0; i < 60000; ++i)
            s += "<a>";
        return s;
    }();
    return text.c_str();
}

class DamagedSettingsFile : public ::testing::TestWithParam<DamagedFile>
{
protected:
    // createTempFile only picks an unused path and creates nothing, so the case with no file
    // starts without even a folder.
    void SetUp() override { folder = juce::File::createTempFile ("settings"); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::PropertiesFile::Options options() const
    {
        auto o = StandaloneFilterApp::makeSettingsOptions ("Tachyframe");
        // Only the folder is changed; the file name, format and delay stay the application's. The
        // absolute path keeps the test away from the user's real settings.
        o.folderName = folder.getFullPathName() + "/";
        return o;
    }

    juce::File folder;
};

TEST_P (DamagedSettingsFile, StartsWithDefaultsAndWritesAGoodFile)
{
    const auto file = options().getDefaultFile();
    if (GetParam().content != nullptr)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (GetParam().content, std::strlen (GetParam().content)));
    }

    {
        // As the application does before it opens the file.
        settingsfile::repairSettingsFile (file);
        juce::ApplicationProperties properties;
        properties.setStorageParameters (options());
        // The settings belong to properties, so the window has to be gone before this scope ends.
        auto window = makeWindow (properties.getUserSettings());
        const auto area = primaryArea();
        // The truncated file and the one with another root element both mention a windowX; a
        // centred window shows that neither was used.
        EXPECT_EQ (window->getX(), area.getCentreX() - window->getWidth() / 2) << GetParam().name;
        window.reset();
        // Closing the window changes the values in memory only; this writes them now instead of
        // waiting for the timer.
        EXPECT_TRUE (properties.saveIfNeeded());
    }

    // Parsed directly, because a PropertiesFile would not reveal a malformed file: it would merely
    // come up without values.
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr) << GetParam().name;
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));

    // A new object, so the keys come from the disk and not from the memory of the one that wrote
    // them.
    juce::PropertiesFile reread (options());
    for (auto key : { "filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY" })
        EXPECT_TRUE (reread.containsKey (key)) << GetParam().name << ": " << key;
    // The processor's state in its defaults, whatever was damaged before.
    juce::MemoryBlock state;
    ASSERT_TRUE (KelStandalone::StandalonePluginHolder::decodeFilterState (reread.getValue ("filterState"), state));
    PluginProjectAudioProcessor fresh;
    // Moves the value away first; otherwise the check below would pass even if the stored state
    // were not applied at all.
    fresh.setFreewheelSeconds (7.0);
    fresh.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (fresh.getFreewheelSeconds(), PluginProjectAudioProcessor::defaultFreewheelSeconds);

    // Only the settings file is left (and the damaged one set aside): the temporary
    // file was renamed over it.
    EXPECT_EQ (settingsfile::setAsideFile (file).existsAsFile(), GetParam().setAside);
    // Counting the files catches a temporary file left behind, which the check by name would not.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), GetParam().setAside ? 2 : 1);
}

// The cases range from no readable XML to good XML with unusable values. For filterState they
// break the count and dot form: no dot, a negative count, and a count of 2147483647 with two
// characters of data, which must not be believed. Only the deeply nested file is expected to be
// set aside.
INSTANTIATE_TEST_SUITE_P (
    Files, DamagedSettingsFile,
    ::testing::Values (
        DamagedFile { "missing", nullptr },
        DamagedFile { "empty", "" },
        DamagedFile { "truncated", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"12" },
        DamagedFile { "garbage", "\x01\x02\x03 this is not a settings file \xff\xfe" },
        DamagedFile { "binary magic with a silly count", "PROP\xff\xff\xff\x7f" },
        DamagedFile { "other root element", "<SOMETHING><VALUE name=\"windowX\" val=\"10\"/></SOMETHING>" },
        DamagedFile { "audioSetup not DEVICESETUP",
                      "<PROPERTIES><VALUE name=\"audioSetup\"><OTHER deviceType=\"JACK\"/></VALUE></PROPERTIES>" },
        DamagedFile { "audioSetup text", "<PROPERTIES><VALUE name=\"audioSetup\" val=\"hello\"/></PROPERTIES>" },
        DamagedFile { "filterState without dot", "<PROPERTIES><VALUE name=\"filterState\" val=\"12345\"/></PROPERTIES>" },
        DamagedFile { "filterState bad base64", "<PROPERTIES><VALUE name=\"filterState\" val=\"-7.!!!!\"/></PROPERTIES>" },
        DamagedFile { "filterState huge count", "<PROPERTIES><VALUE name=\"filterState\" val=\"2147483647.AB\"/></PROPERTIES>" },
        DamagedFile { "non-numeric coordinates",
                      "<PROPERTIES><VALUE name=\"windowX\" val=\"left\"/><VALUE name=\"windowY\" val=\"top\"/></PROPERTIES>" },
        DamagedFile { "mute flag garbage", "<PROPERTIES><VALUE name=\"shouldMuteInput\" val=\"maybe\"/></PROPERTIES>" },
        DamagedFile { "nested too deep", deeplyNestedSettings(), true }),
    [] (const auto& testInfo) {
        // GoogleTest allows only letters, digits and underscores in these names. Digits are
        // dropped as well, so "filterState bad base64" becomes "filterStatebadbase", and names
        // differing only in digits would collide.
        auto name = juce::String (testInfo.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
        return name.toStdString();
    });

// A settings folder that cannot be written: a plain file stands where its parent
// folder should be (this blocks root too, unlike folder permissions).
TEST (UnwritableSettingsFolder, WindowStillOpensAndClosesSilently)
{
    auto blocker = juce::File::createTempFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    {
        auto options = StandaloneFilterApp::makeSettingsOptions ("Tachyframe");
        options.folderName = blocker.getChildFile ("Tachyframe").getFullPathName() + "/";
        juce::ApplicationProperties properties;
        properties.setStorageParameters (options);

        auto window = makeWindow (properties.getUserSettings());
        EXPECT_TRUE (window->getPluginHolder()->processor != nullptr);
        window.reset();

        // With nothing to save this would return true, so false shows that the closed window left
        // changes and that writing them failed.
        EXPECT_FALSE (properties.saveIfNeeded());
    }

    EXPECT_TRUE (blocker.existsAsFile());
    // Deleted only after properties is gone, because its destructor tries to save once more and,
    // without the blocker, would create the folder.
    blocker.deleteFile();
}
