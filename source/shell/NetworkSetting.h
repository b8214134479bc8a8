#pragma once

// The "Network timecode:" section of the device settings page:
//  - "Art-Net:" sends Art-Net timecode on or off, and whether the last time goes
//    again once a second while there is no code;
//  - "Art-Net targets:" addresses as `live --artnet` reads them (IPv4 unicast or
//    broadcast, with :PORT, @STREAM and +FRAMES forms), comma separated;
//  - "OSC targets:" HOST:PORT, comma separated;
//  - a status line: a list that did not parse (and was not taken), or what was sent
//    and, for a target that fails, how often and why; refreshed twice a second.
// Edits take effect on Return or when the field loses focus, through the holder, which
// checks them, keeps them in the processor (saved with its state) and sets its network
// sender. Laid out like the device selector's rows: the controls from 35 % of the
// width, the labels to their left. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace KelStandalone
{
class StandalonePluginHolder;

class NetworkSetting : public juce::Component,
                       private juce::Timer
{
public:
    explicit NetworkSetting (StandalonePluginHolder&);
    ~NetworkSetting() override;

    void resized() override;

    // Rows, for the page to size this component: the heading, then one per control.
    static constexpr int numRows = 5;

    // Shows the processor's saved settings (a field being edited keeps its text).
    void refresh();
    // Takes the fields and toggles as they are now; a list that does not parse leaves
    // everything as it was and shows why.
    void commit();
    // The status line now (the timer's step).
    void updateStatus();

    juce::Label heading, artNetLabel, artNetTargetsLabel, oscTargetsLabel;
    juce::ToggleButton artNetOn { "Send" }, keepAlive { "Last time each second with no code" };
    juce::TextEditor artNetTargets, oscTargets;
    juce::Label status;

private:
    void timerCallback() override { updateStatus(); }

    StandalonePluginHolder& holder;
    juce::String problem;   // the last refused edit's line, until the next good one

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NetworkSetting)
};
}   // namespace KelStandalone
