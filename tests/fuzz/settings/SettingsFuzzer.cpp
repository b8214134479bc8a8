// libFuzzer target: any bytes as the shell's settings file (Tachyframe.settings, read
// with the options the application uses), then everything the shell restores from it:
// the holder's device set-up ("audioSetup") and mute flag ("shouldMuteInput"), the
// processor state ("filterState") and the window position rule ("windowX",
// "windowY"). Afterwards the holder saves into fresh settings, and what it writes
// must be what a later start can read back.
//
// One holder, with the timecode processor and its device manager, is made once; each
// input is a new settings file lent to it. No audio server runs: JACK clients look for
// a server nobody runs, and ALSA finds whatever the machine has (usually nothing).

#include "FuzzTarget.h"
#include "FuzzCheck.h"
#include "HeadlessJuce.h"

#include "shell/Kel_StandaloneFilterApp.h"
#include "SettingsFileRepair.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using KelStandalone::StandaloneFilterWindow;
using KelStandalone::StandalonePluginHolder;

namespace
{
struct Fixture
{
    juce::File folder;
    juce::PropertiesFile::Options options;
    std::unique_ptr<StandalonePluginHolder> holder;
};

Fixture* fixture = nullptr;

void checkWindowPositionRule (const juce::PropertySet& props)
{
    for (auto* key : { "windowX", "windowY" })
    {
        const int v = StandaloneFilterWindow::readStoredCoordinate (props, key);
        FUZZ_CHECK (v == StandaloneFilterWindow::noStoredPosition || (v >= -999999999 && v <= 999999999));
    }

    // One display, two side by side, and none (the window is then always centred).
    using Area = juce::Rectangle<int>;
    const std::vector<juce::Array<Area>> layouts {
        juce::Array<Area> { Area (0, 0, 1920, 1080) },
        juce::Array<Area> { Area (0, 0, 1920, 1080), Area (1920, -200, 2560, 1440) },
        juce::Array<Area>(),
    };
    for (const auto& displays : layouts)
    {
        const auto bounds = StandaloneFilterWindow::storedBounds (props, 1024, 542, displays);
        if (! bounds.has_value())
            continue;
        FUZZ_CHECK (bounds->getWidth() == 1024 && bounds->getHeight() == 542);
        FUZZ_CHECK (bounds->getX() == StandaloneFilterWindow::readStoredCoordinate (props, "windowX"));
        bool reachable = false;
        for (const auto& area : displays)
            reachable = reachable || area.intersects (*bounds);
        FUZZ_CHECK (reachable);
    }
}

void checkFilterState (const juce::PropertySet& props)
{
    const auto text = props.getValue ("filterState");
    juce::MemoryBlock data;
    if (StandalonePluginHolder::decodeFilterState (text, data))
        // Accepted text holds exactly the byte count it states.
        FUZZ_CHECK ((juce::int64) data.getSize() == text.upToFirstOccurrenceOf (".", false, false).getLargeIntValue());
    else
        FUZZ_CHECK (data.isEmpty());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // No JACK server to find or start.
    ::setenv ("JACK_DEFAULT_SERVER", ("tf-fuzz-none-" + std::to_string (::getpid())).c_str(), 1);
    ::setenv ("JACK_NO_START_SERVER", "1", 1);
    startHeadlessJuce();

    fixture = new Fixture();
    fixture->folder = juce::File::createTempFile ("settings-fuzz");
    fixture->folder.createDirectory();
    // libFuzzer ends with exit(); the scratch folder goes with the process.
    std::atexit ([] { fixture->folder.deleteRecursively(); });
    fixture->options = KelStandalone::StandaloneFilterApp::makeSettingsOptions ("Tachyframe");
    fixture->options.folderName = fixture->folder.getFullPathName() + "/";
    fixture->holder = std::make_unique<StandalonePluginHolder> (
        nullptr, false, juce::String(), nullptr,
        juce::Array<StandalonePluginHolder::InOutPair> { StandalonePluginHolder::InOutPair { 2, 2 } }, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& holder = *fixture->holder;
    const auto file = fixture->options.getDefaultFile();
    FUZZ_CHECK (file.replaceWithData (data, size));

    {
        // Opened as the application opens it.
        settingsfile::repairSettingsFile (file);
        juce::PropertiesFile props (fixture->options);
        settingsfile::repairLoadedSettings (props);

        // What the holder's constructor restores, then the window's rule.
        holder.settings.set (&props, false);
        holder.restoreDeviceState (holder.requiredInputChannels() > 0, {});
        holder.restoreProcessorState();
        checkFilterState (props);
        checkWindowPositionRule (props);

        // Saving what was restored gives settings that read back the same way.
        juce::PropertySet saved;
        holder.settings.set (&saved, false);
        holder.saveDeviceState();
        holder.savePluginState();
        holder.settings.set (nullptr, false);

        FUZZ_CHECK (saved.getValue ("shouldMuteInput") == (props.getBoolValue ("shouldMuteInput", false) ? "1" : "0"));
        const auto setup = saved.getValue ("audioSetup");
        if (setup.isNotEmpty())
        {
            const auto xml = juce::parseXML (setup);
            FUZZ_CHECK (xml != nullptr && xml->hasTagName ("DEVICESETUP"));
        }
        juce::MemoryBlock state;
        FUZZ_CHECK (StandalonePluginHolder::decodeFilterState (saved.getValue ("filterState"), state)
                    || saved.getValue ("filterState") == "0.");

        // The file itself was only read.
        FUZZ_CHECK (! props.needsToBeSaved());
    }

    // Lets the mute flag's asynchronous update and the device manager's change message go.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return 0;
}
