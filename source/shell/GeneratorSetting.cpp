/*
 * Shows and edits the timecode generator's mode and user bits, and displays the user bits decoded
 * from the input. Edits go to the processor at once, and refresh() copies its values back into the
 * controls. A 4 Hz timer updates the decoded bits alone, so a mode or generator bits changed
 * elsewhere appear at the next refresh().
 */
#include "GeneratorSetting.h"

#include "PluginProcessor.h"

namespace KelStandalone
{
GeneratorSetting::GeneratorSetting (PluginProjectAudioProcessor& p)
    : modeLabel ("Generator:", "Generator:"),
      userBitsLabel ("User bits:", "User bits:"),
      decodedLabel ("User bits in:", "User bits in:"),
      mode ("Generator"),
      processor (p)
{
    // Item ID = the processor's GeneratorMode + 1.
    mode.addItem ("Free run", 1);
    mode.addItem ("Jam once", 2);
    mode.addItem ("Jam continuously", 3);
    mode.addItem ("Follow MTC", 4);
    mode.setTooltip ("Free run counts from the front panel's start offset at its rate. Jam once takes the time "
                     "and rate from the input's code, then runs on; jam continuously follows it. Follow MTC "
                     "writes code that follows the MIDI Time Code coming in (on the JACK port mtc_in). In "
                     "the jam modes and Follow MTC the start offset and the rate on the front panel are not used.");
    mode.onChange = [this] {
        // The combo box gives 0 when nothing is selected, which would cast to mode -1. ID 3, "Jam
        // continuously", becomes mode 2.
        const int id = mode.getSelectedId();
        if (id >= 1 && id <= 4)
            processor.setGeneratorMode ((PluginProjectAudioProcessor::GeneratorMode) (id - 1));
    };

    userBits.setInputRestrictions (8, "0123456789abcdefABCDEF");
    userBits.setTooltip ("The 32 user bits the generator writes, as eight hex digits (in jam continuously, until "
                         "the input's own arrive)");
    userBits.onReturnKey = [this] { commitUserBits(); };
    userBits.onFocusLost = [this] { commitUserBits(); };
    userBits.onEscapeKey = [this] { refresh(); };

    decoded.setTooltip ("The user bits of the last frame read from the input");

    for (auto* c : { static_cast<juce::Component*> (&mode), static_cast<juce::Component*> (&userBits),
                     static_cast<juce::Component*> (&decoded) })
        addAndMakeVisible (c);
    modeLabel.attachToComponent (&mode, true);
    userBitsLabel.attachToComponent (&userBits, true);
    decodedLabel.attachToComponent (&decoded, true);

    refresh();
    startTimerHz (4);
}

GeneratorSetting::~GeneratorSetting() { stopTimer(); }

// Leaves bits untouched on failure, empty text included. Short input fills the low digits: "1a"
// gives 0x0000001A. The limit of eight digits keeps the 64-bit result within 32 bits.
bool GeneratorSetting::parseUserBits (const juce::String& text, uint32_t& bits)
{
    const auto digits = text.removeCharacters (" \t");
    if (digits.isEmpty() || digits.length() > 8 || ! digits.containsOnly ("0123456789abcdefABCDEF"))
        return false;
    bits = (uint32_t) digits.getHexValue64();
    return true;
}

juce::String GeneratorSetting::describeUserBits (uint32_t bits)
{
    return juce::String::toHexString ((juce::int64) bits).paddedLeft ('0', 8).toUpperCase();
}

void GeneratorSetting::commitUserBits()
{
    uint32_t bits = 0;
    if (parseUserBits (userBits.getText(), bits))
        processor.setGeneratorUserBits (bits);
    // Once focus has left the field, this shows the stored value in full form, or puts it back
    // over text that did not parse.
    refresh();
}

void GeneratorSetting::refresh()
{
    // Without a notification, onChange does not write the mode back to the processor.
    mode.setSelectedId ((int) processor.getGeneratorMode() + 1, juce::dontSendNotification);
    // Text being typed is not overwritten while the field has focus.
    if (! userBits.hasKeyboardFocus (true))
        userBits.setText (describeUserBits (processor.getGeneratorUserBits()), false);
    // Fills the decoded field now instead of at the next tick, up to 250 ms later.
    timerCallback();
}

void GeneratorSetting::timerCallback()
{
    // With no code, dashes replace the bits, so old ones do not pass for current input.
    const bool anyCode = processor.getMtcState() != PluginProjectAudioProcessor::MtcState::noCode;
    decoded.setText (anyCode ? describeUserBits (processor.getDecodedUserBits()) : juce::String ("--------"),
                     juce::dontSendNotification);
}

void GeneratorSetting::resized()
{
    const int rowHeight = getHeight() / numRows;
    // The left 35 % stays free for the attached labels: at width 400, controls span 140 to 380.
    const int x = proportionOfWidth (0.35f), w = proportionOfWidth (0.6f);
    mode.setBounds (x, 0, w, rowHeight);
    userBits.setBounds (x, rowHeight, w, rowHeight);
    decoded.setBounds (x, 2 * rowHeight, w, rowHeight);
}
}   // namespace KelStandalone
