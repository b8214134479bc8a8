#pragma once

// The "MIDI Input:" row of the device settings page: the MIDI input (an ALSA device)
// whose MIDI Time Code the generator follows in Follow MTC, or "None". Choosing one
// enables it, and only it, on the device manager, which saves the choice with its
// state; the holder's player hands its messages, placed in each block by JUCE's
// timestamps, to the processor. Laid out like the device selector's rows: the choice
// from 35 % of the width, the label to its left. Message thread.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace KelStandalone
{
class MidiInputSetting : public juce::Component
{
public:
    explicit MidiInputSetting (juce::AudioDeviceManager&);

    void resized() override;

    // Lists the inputs there are now and ticks the enabled one ("None" when none is).
    void refresh();

    juce::Label label;
    juce::ComboBox choice;

private:
    void choose (int itemId);

    juce::AudioDeviceManager& deviceManager;
    juce::Array<juce::MidiDeviceInfo> inputs;   // item ID i + 2 is inputs[i]; 1 is "None"

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputSetting)
};
}   // namespace KelStandalone
