// GoogleTest entry point for tests that only paint into images. JUCE connects to
// the X display named by DISPLAY, or to ":0" when it is unset; on a machine where
// other tests run their own X server that could be a server that goes away in the
// middle of a test. Pointing DISPLAY at a display that cannot exist keeps these
// tests windowless, as they are meant to be.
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
