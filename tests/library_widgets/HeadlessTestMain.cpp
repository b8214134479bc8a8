// GoogleTest entry point for the widget tests that paint into images and call
// mouse handlers directly. JUCE connects to the X display named by DISPLAY (or
// ":0"); another test's X server could vanish mid-test, so DISPLAY points at a
// display that cannot exist and these tests stay windowless.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::setenv ("DISPLAY", "unix:/nonexistent-tachyframe-display", 1);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
