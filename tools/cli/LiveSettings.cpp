/*
 * Finds the app's settings file and takes the freewheel time out of its layers: XML with the root
 * PROPERTIES, in it the VALUE named filterState, and in that an encoded state with the attribute.
 * Each layer is checked before the next is opened, and the processor is touched only after the
 * last check, so a false return leaves it as it was.
 */
#include "LiveSettings.h"

#include "SettingsFileRepair.h"

namespace TachyframeCli
{
juce::File appSettingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tachyframe")
        .getChildFile ("Tachyframe.settings");
}

bool applyAppSettings (PluginProjectAudioProcessor& processor, const juce::File& settingsFile)
{
    // The app's file is a few kilobytes; anything far larger is not its.
    juce::MemoryBlock bytes;
    // The limit is 1 MiB, tested before the load so that a larger file is not read into memory.
    if (! settingsFile.existsAsFile() || settingsFile.getSize() > (1 << 20) || ! settingsFile.loadFileAsData (bytes))
        return false;

    // A damaged file is read as the app reads it once it has repaired it, in memory.
    if (auto repaired = settingsfile::repairedSettingsText (bytes.getData(), bytes.getSize()); repaired.getSize() > 0)
        bytes = std::move (repaired);

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    const auto document = juce::parseXMLIfTagMatches (text, "PROPERTIES");
    if (document == nullptr)
        return false;

    for (auto* value : document->getChildWithTagNameIterator ("VALUE"))
    {
        if (value->getStringAttribute ("name") != "filterState")
            continue;
        juce::MemoryBlock stored;
        if (! settingsfile::decodeFilterState (value->getStringAttribute ("val"), stored))
            return false;
        const auto state = settingsfile::stateFromBinary (stored.getData(), (int) stored.getSize());
        // The attribute must be present, because getDoubleAttribute would otherwise give its
        // default of 0.0 and turn freewheeling off.
        if (state == nullptr || ! state->hasTagName ("TachyframeState") || ! state->hasAttribute ("freewheel"))
            return false;
        processor.setFreewheelSeconds (state->getDoubleAttribute ("freewheel"));
        return true;
    }
    return false;
}
}   // namespace TachyframeCli
