/*
 * Maps a fixed list of times to combo box items and keeps the box in step with the processor. A
 * user's choice goes out through onChange, and refresh() brings the processor's value back without
 * a notification, so showing a value never writes it again.
 */
#include "FreewheelSetting.h"

#include "PluginProcessor.h"

#include <cmath>

namespace KelStandalone
{
FreewheelSetting::FreewheelSetting (PluginProjectAudioProcessor& p)
    : label ("Freewheel:", "Freewheel:"),
      choice ("Freewheel"),
      processor (p)
{
    for (size_t i = 0; i < choices.size(); ++i)
        choice.addItem (describe (choices[i]), (int) i + 1);

    choice.setTooltip ("How long MIDI Time Code runs on at the last speed when the code stops");
    addAndMakeVisible (choice);
    label.attachToComponent (&choice, true);
    refresh();

    choice.onChange = [this] {
        // Custom text set by refresh() has no item: its ID 0 gives index -1, which the range check
        // drops.
        const int index = choice.getSelectedId() - 1;
        if (index >= 0 && index < (int) choices.size())
            processor.setFreewheelSeconds (choices[(size_t) index]);
    };
}

juce::String FreewheelSetting::describe (double seconds)
{
    // Written as a negated comparison so that NaN, like zero and negative times, gives "Off".
    if (! (seconds > 0.0))
        return "Off";

    auto text = juce::String (seconds, 2);
    // 0.50 becomes 0.5; 10.00 becomes 10, its own zero kept because the first trim stops at the
    // point.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text + " s";
}

void FreewheelSetting::refresh()
{
    const double seconds = processor.getFreewheelSeconds();
    for (size_t i = 0; i < choices.size(); ++i)
    {
        if (std::abs (choices[i] - seconds) < 0.001)
        {
            choice.setSelectedId ((int) i + 1, juce::dontSendNotification);
            return;
        }
    }
    choice.setText (describe (seconds), juce::dontSendNotification);
}

void FreewheelSetting::resized()
{
    choice.setBounds (proportionOfWidth (0.35f), 0, proportionOfWidth (0.6f), getHeight());
}
}   // namespace KelStandalone
