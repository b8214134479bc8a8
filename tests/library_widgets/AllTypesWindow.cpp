// Shows the all-types test layout in a desktop window titled "All types", built by
// the same engine as the program's panel, with the test pictures. The screenshot
// script runs it on a private Xvfb display and photographs it.
// Usage: all_types_window [seconds]   (quits by itself after that many, default 60)

#include "TestPaths.h"
#include "ui/PluginUI.h"

#include "TestPictures.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class LayoutWindow : public juce::DocumentWindow
{
public:
    LayoutWindow()
        : juce::DocumentWindow ("All types", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        ui.ParseXmlUI (testpaths::sourceDir().getChildFile ("tests/library_widgets/all-types.xml").loadFileAsString());
        setUsingNativeTitleBar (false);
        setContentNonOwned (&ui, true);
        setTopLeftPosition (20, 20);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::quit(); }

private:
    widgettest::TestPictures pictures;
    PluginUI ui;
};

class AllTypesApplication : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "All types"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        window = std::make_unique<LayoutWindow>();
        const int seconds = commandLine.trim().isNotEmpty() ? commandLine.trim().getIntValue() : 60;
        startTimer (juce::jmax (1, seconds) * 1000);
    }

    void shutdown() override { window.reset(); }

private:
    void timerCallback() override { quit(); }

    std::unique_ptr<LayoutWindow> window;
};
} // namespace

START_JUCE_APPLICATION (AllTypesApplication)
