#pragma once

// The app's saved settings as `tachyframe-cli live` takes them over: the processor's
// state ("filterState": the freewheel time) from Tachyframe.settings. The file is the
// app's; live only reads it, never writes or repairs it.

#include "PluginProcessor.h"

#include <juce_core/juce_core.h>

namespace TachyframeCli
{
// Tachyframe.settings in the folder Tachyframe of the user's application data folder.
juce::File appSettingsFile();

// Applies the processor state saved in the settings file. A missing, damaged or
// foreign file, or one without a readable state, changes nothing. True when a state
// was applied.
bool applyAppSettings (PluginProjectAudioProcessor& processor, const juce::File& settingsFile);
}   // namespace TachyframeCli
