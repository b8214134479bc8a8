#pragma once

#include <juce_core/juce_core.h>

namespace KelStandalone
{
// Writes CrashLog.txt into the maker data folder when the process dies of a fatal signal.
namespace CrashLogWriter
{
    // Registers the handler with juce::SystemStats::setApplicationCrashHandler.
    void install (const juce::String& makerDataFolder);
}
}
