#pragma once

// The generator's rows on the device settings page, below "Freewheel:":
//  - "Generator:" chooses what the generator writes: "Free run" (from the front
//    panel's start offset and rate), "Jam once" or "Jam continuously" (from the
//    input's code), "Follow MTC" (from the incoming MIDI Time Code); but in free run
//    the start offset and rate are not used;
//  - "User bits:" the eight hex digits the generator writes into every frame;
//  - "User bits in:" the user bits of the last decoded frame, refreshed a few times a
//    second.
// Each reads and writes the processor, which saves the choices with its state. Laid
// out like the device selector's rows: the controls from 35 % of the width, the labels
// to their left. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProjectAudioProcessor;

namespace KelStandalone
{
class GeneratorSetting : public juce::Component,
                         private juce::Timer
{
public:
    explicit GeneratorSetting (PluginProjectAudioProcessor&);
    ~GeneratorSetting() override;

    void resized() override;

    // Rows, for the page to size this component: one per control.
    static constexpr int numRows = 3;

    // Reads typed user bits: up to eight hex digits, spaces ignored; false for
    // anything else (the field then shows the processor's value again).
    static bool parseUserBits (const juce::String& text, uint32_t& bits);
    static juce::String describeUserBits (uint32_t bits);

    void refresh();

    juce::Label modeLabel, userBitsLabel, decodedLabel;
    juce::ComboBox mode;
    juce::TextEditor userBits;
    juce::Label decoded;

private:
    void timerCallback() override;
    void commitUserBits();

    PluginProjectAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratorSetting)
};
}   // namespace KelStandalone
