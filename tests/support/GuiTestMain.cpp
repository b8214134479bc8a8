// GoogleTest entry point for tests that put components on the desktop. JUCE only
// installs its forgiving X error handlers inside a JUCEApplication, so the tests run
// from the application's initialise and the application quits with their result.
// Run under an X server: ctest starts each test through run_gui_tests.sh, which gives
// it a private Xvfb. Listing the tests (ctest's discovery) needs no display.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class GuiTestApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Tachyframe GUI tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        setApplicationReturnValue (RUN_ALL_TESTS());
        // A delayed call a test left pending (Timer::callAfterDelay) frees itself when it
        // runs. ctest runs one test a process, so let such calls run before JUCE shuts
        // down; else LeakSanitizer reports them.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        quit();
    }

    void shutdown() override {}
};

juce::JUCEApplicationBase* createApplication() { return new GuiTestApplication(); }
}   // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
