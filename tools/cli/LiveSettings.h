#pragma once

// The app's saved settings as `tachyframe-cli live` takes them over: from the
// processor's state ("filterState") in Tachyframe.settings, the freewheel time and
// nothing else. The generator's mode and user bits stay live's own (its options), so
// what the app last generated never changes what live generates. The file is the
// app's; live only reads it, never writes or repairs it.

#include "PluginProcessor.h"

#include <juce_core/juce_core.h>

namespace TachyframeCli
{
// Tachyframe.settings in the folder Tachyframe of the user's application data folder.
juce::File appSettingsFile();

// Applies the freewheel time saved in the settings file. A missing, damaged or
// foreign file, or one without a readable freewheel time, changes nothing. True when
// one was applied.
bool applyAppSettings (PluginProjectAudioProcessor& processor, const juce::File& settingsFile);
}   // namespace TachyframeCli
