// Process entry of the desktop application: JUCE's standard start, which sets
// juce::JUCEApplicationBase::createInstance to juce_CreateApplication and runs
// juce::JUCEApplicationBase::main. Only the Tachyframe executable compiles this file.
#include "shell/Kel_StandaloneFilterApp.h"

START_JUCE_APPLICATION (KelStandalone::StandaloneFilterApp)
