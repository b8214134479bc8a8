/*
 * Fills a combo box with the MIDI inputs and turns a choice into enable and disable calls on the
 * device manager, which holds the real state; the inputs array links item IDs to devices, so list
 * and array must be rebuilt together.
 */
#include "MidiInputSetting.h"

namespace KelStandalone
{
MidiInputSetting::MidiInputSetting (juce::AudioDeviceManager& manager)
    : label ("MIDI Input:", "MIDI Input:"), choice ("MIDI Input"), deviceManager (manager)
{
    choice.setTooltip ("The MIDI input whose MIDI Time Code the generator follows in Follow MTC (on JACK, "
                       "connect to the port Tachyframe MTC:mtc_in instead)");
    choice.onChange = [this] { choose (choice.getSelectedId()); };
    addAndMakeVisible (choice);
    label.attachToComponent (&choice, true);
    refresh();
}

void MidiInputSetting::refresh()
{
    inputs = juce::MidiInput::getAvailableDevices();
    choice.clear (juce::dontSendNotification);
    // IDs start at 1 because JUCE reserves 0 for no selection; inputs[0] is therefore 2.
    choice.addItem ("None", 1);
    int selected = 1;
    for (int i = 0; i < inputs.size(); ++i)
    {
        choice.addItem (inputs[i].name, i + 2);
        // If several inputs are enabled, the first is shown.
        if (selected == 1 && deviceManager.isMidiInputDeviceEnabled (inputs[i].identifier))
            selected = i + 2;
    }
    choice.setSelectedId (selected, juce::dontSendNotification);
}

void MidiInputSetting::choose (int itemId)
{
    // One input at a time: two masters' quarter frames would make no line.
    for (int i = 0; i < inputs.size(); ++i)
        deviceManager.setMidiInputDeviceEnabled (inputs[i].identifier, itemId == i + 2);
}

void MidiInputSetting::resized()
{
    choice.setBounds (proportionOfWidth (0.35f), 0, proportionOfWidth (0.6f), getHeight());
}
}   // namespace KelStandalone
