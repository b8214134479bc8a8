#pragma once

// The "Freewheel:" row of the device settings page: how long MIDI Time Code runs on at
// the last measured speed when the code stops arriving (Off, or 0.5 to 10 seconds). It
// reads and writes the processor's freewheel time, which the holder saves with the
// processor's state. Laid out like the device selector's rows: the choice from 35 % of
// the width, the label to its left. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class PluginProjectAudioProcessor;

namespace KelStandalone
{
class FreewheelSetting : public juce::Component
{
public:
    explicit FreewheelSetting (PluginProjectAudioProcessor&);

    void resized() override;

    // The offered times in seconds, in menu order; item ID i + 1 is choices[i]. 0 is "Off".
    static constexpr std::array<double, 7> choices { 0.0, 0.5, 1.0, 2.0, 3.0, 5.0, 10.0 };

    // "Off", "0.5 s", "1 s", "1.25 s": a time as the menu writes it.
    static juce::String describe (double seconds);

    // Shows the processor's time: its item, or for a time between the items (a
    // hand-edited settings file) that time as text with no item ticked.
    void refresh();

    juce::Label label;
    juce::ComboBox choice;

private:
    PluginProjectAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreewheelSetting)
};
}   // namespace KelStandalone
