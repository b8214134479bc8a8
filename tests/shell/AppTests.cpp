// The application object itself. The test process runs as a StandaloneFilterApp
// (one application object per process), on a private Xvfb display (run_gui_tests.sh).

#include "ShellTestSupport.h"

#include "shell/Kel_StandaloneFilterApp.h"

#include <gtest/gtest.h>

using KelStandalone::StandaloneFilterApp;

namespace
{
// Runs the tests from initialise instead of opening the main window.
class TestedApp : public StandaloneFilterApp
{
public:
    void initialise (const juce::String&) override
    {
        setApplicationReturnValue (RUN_ALL_TESTS());
        quit();
    }

    void shutdown() override {}
};

juce::JUCEApplicationBase* createTestedApp() { return new TestedApp(); }

StandaloneFilterApp& app()
{
    return *dynamic_cast<StandaloneFilterApp*> (juce::JUCEApplicationBase::getInstance());
}

juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tachyframe").getChildFile ("Tachyframe.settings");
}
} // namespace

TEST (Application, IdentityAndProcessSettings)
{
    EXPECT_EQ (app().getApplicationName(), "Tachyframe");
    EXPECT_EQ (app().getApplicationVersion(), "1.0.0");
    EXPECT_TRUE (app().moreThanOneInstanceAllowed());
    EXPECT_FALSE (juce::Desktop::isScreenSaverEnabled());
    EXPECT_EQ (juce::PluginHostType::jucePlugInClientCurrentWrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (app().applicationProperties.getStorageParameters().getDefaultFile(), settingsFile());
}

// The whole life of the window as the application runs it: initialise, a quit request
// while a modal component is up (dismissed, then the quit follows about 100 ms later),
// shutdown writing the file with all five keys.
TEST (Application, QuitRequestWaitsForModalComponentsThenShutdownSaves)
{
    settingsFile().deleteFile();

    app().StandaloneFilterApp::initialise ({});
    auto* window = app().getMainWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "Tachyframe");
    EXPECT_EQ (window->getPluginHolder()->settings.get(), app().applicationProperties.getUserSettings());
    EXPECT_EQ (window->getPluginHolder()->requiredInputChannels(), 2);
    EXPECT_EQ (window->getPluginHolder()->requiredOutputChannels(), 2);

    bool dismissed = false;
    juce::Component modal;
    modal.setSize (100, 100);
    modal.addToDesktop (0);
    modal.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int) { dismissed = true; }));
    ASSERT_TRUE (modal.isCurrentlyModal());

    auto* messages = juce::MessageManager::getInstance();
    app().systemRequestedQuit();

    EXPECT_TRUE (app().applicationProperties.getUserSettings()->containsKey ("filterState"));
    EXPECT_FALSE (messages->hasStopMessageBeenSent());

    shelltest::pumpUntil ([&] { return messages->hasStopMessageBeenSent(); }, 30);
    EXPECT_TRUE (dismissed);
    EXPECT_FALSE (messages->hasStopMessageBeenSent()) << "quit came before the 100 ms retry";

    // The dispatch loop stops once the quit message arrives; poll the flag directly.
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (! messages->hasStopMessageBeenSent() && juce::Time::getMillisecondCounter() < end)
        messages->runDispatchLoopUntil (5);
    EXPECT_TRUE (messages->hasStopMessageBeenSent());

    app().StandaloneFilterApp::shutdown();
    EXPECT_EQ (app().getMainWindow(), nullptr);

    juce::PropertiesFile written (StandaloneFilterApp::makeSettingsOptions ("Tachyframe"));
    for (auto key : { "filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY" })
        EXPECT_TRUE (written.containsKey (key)) << key;
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    shelltest::useNoJackServer();

    juce::JUCEApplicationBase::createInstance = &createTestedApp;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
