#pragma once

// JUCE's runtime for a fuzz target's whole run, without an X display (as in
// tests/support/TestMain.cpp). Call it from LLVMFuzzerInitialize.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// A volatile global, so that no optimiser drops the only reference to the runtime
// and LeakSanitizer finds it reachable at exit.
inline juce::ScopedJuceInitialiser_GUI* volatile fuzzJuceRuntime = nullptr;

inline void startHeadlessJuce()
{
    ::setenv ("DISPLAY", "unix:/nonexistent-tachyframe-display", 1);
    fuzzJuceRuntime = new juce::ScopedJuceInitialiser_GUI();
}
