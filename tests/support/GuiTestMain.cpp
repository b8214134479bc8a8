// GoogleTest entry point for tests that put components on the desktop. JUCE only
// installs its forgiving X error handlers inside a JUCEApplication, so the tests run
// from the application's initialise and the application quits with their result.
// Run under an X server (run_gui_tests.sh starts a private Xvfb).
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
int testArgc = 0;
char** testArgv = nullptr;

class GuiTestApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Tachyframe GUI tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        ::testing::InitGoogleTest (&testArgc, testArgv);
        setApplicationReturnValue (RUN_ALL_TESTS());
        quit();
    }

    void shutdown() override {}
};

juce::JUCEApplicationBase* createApplication() { return new GuiTestApplication(); }
} // namespace

int main (int argc, char** argv)
{
    testArgc = argc;
    testArgv = argv;
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
