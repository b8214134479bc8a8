// Entry point of the window tests. JUCE installs its forgiving X error handlers only
// inside a JUCEApplication, so the tests run from one, on an Xvfb display of their own.
// Listing the tests (ctest's discovery) needs neither.

#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
class GuiTestApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "TachyframeShellTests"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        setApplicationReturnValue (RUN_ALL_TESTS());
        quit();
    }

    void shutdown() override {}
};

juce::JUCEApplicationBase* createGuiTestApp() { return new GuiTestApp(); }
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    ShellTest::useNoJackServer();

    ShellTest::XvfbServer display;
    if (! display.start())
    {
        std::fprintf (stderr, "Xvfb did not start\n");
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &createGuiTestApp;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
