/*
 * Edits the network timecode settings and shows how sending goes. Values are shown from the
 * processor by refresh; a user's edit goes through commit to the holder, which checks it and
 * returns a problem text or an empty string. That text is kept in problem, which takes precedence
 * in the status line and decides whether an unchanged edit may be skipped. A timer updates only
 * the status line, so it does not overwrite fields being edited.
 */
#include "NetworkSetting.h"

#include "Kel_StandaloneFilterApp.h"
#include "PluginProcessor.h"

#include <cstring>

namespace KelStandalone
{
namespace
{
// Returns null when there is no processor or it is of another class; callers have to check.
PluginProjectAudioProcessor* engineOf (StandalonePluginHolder& holder)
{
    return dynamic_cast<PluginProjectAudioProcessor*> (holder.processor.get());
}
}   // namespace

NetworkSetting::NetworkSetting (StandalonePluginHolder& h)
    : heading ("Network timecode:", "Network timecode:"),
      artNetLabel ("Art-Net:", "Art-Net:"),
      artNetTargetsLabel ("Art-Net targets:", "Art-Net targets:"),
      oscTargetsLabel ("OSC targets:", "OSC targets:"),
      holder (h)
{
    heading.setFont (juce::Font (15.0f, juce::Font::bold));
    artNetOn.setTooltip ("Send Art-Net timecode (UDP port 6454): one packet as each frame begins, timed as the MIDI "
                         "Time Code is. 23.976 fps code goes as 24, 29.97 non-drop as 30.");
    keepAlive.setTooltip ("With no code, send the last time again once a second (else nothing)");
    artNetTargets.setTooltip ("IPv4 addresses, comma separated: unicast or broadcast (2.255.255.255), each with "
                              "optional :PORT, @STREAM (0 to 255) and +FRAMES or -FRAMES (an offset)");
    artNetTargets.setTextToShowWhenEmpty ("2.255.255.255, 10.0.0.20@1+2", juce::Colours::grey);
    oscTargets.setTooltip ("HOST:PORT, comma separated: /tachyframe/timecode with the time, rate, speed and state "
                           "at each frame and state change");
    oscTargets.setTextToShowWhenEmpty ("127.0.0.1:9000", juce::Colours::grey);

    artNetOn.onClick = [this] { commit(); };
    keepAlive.onClick = [this] { commit(); };
    for (auto* field : { &artNetTargets, &oscTargets })
    {
        // Return followed by loss of focus commits twice; after a successful first commit, the
        // second finds nothing changed and returns early.
        field->onReturnKey = [this] { commit(); };
        field->onFocusLost = [this] { commit(); };
        field->onEscapeKey = [this] {
            problem.clear();
            refresh();
        };
    }

    addAndMakeVisible (heading);
    for (auto* c : { static_cast<juce::Component*> (&artNetOn), static_cast<juce::Component*> (&keepAlive),
                     static_cast<juce::Component*> (&artNetTargets), static_cast<juce::Component*> (&oscTargets),
                     static_cast<juce::Component*> (&status) })
        addAndMakeVisible (c);
    artNetLabel.attachToComponent (&artNetOn, true);
    artNetTargetsLabel.attachToComponent (&artNetTargets, true);
    oscTargetsLabel.attachToComponent (&oscTargets, true);

    // The controls are filled without notifications, so showing the saved values does not itself
    // cause a commit.
    refresh();
    startTimerHz (2);
}

NetworkSetting::~NetworkSetting() { stopTimer(); }

void NetworkSetting::refresh()
{
    auto* engine = engineOf (holder);
    if (engine == nullptr)
        return;
    const auto& saved = engine->getNetworkTimecode();
    artNetOn.setToggleState (saved.artNetOn, juce::dontSendNotification);
    keepAlive.setToggleState (saved.keepAlive, juce::dontSendNotification);
    // A field with the keyboard focus is left alone, so that a refresh does not replace text while
    // it is being typed.
    if (! artNetTargets.hasKeyboardFocus (true))
        artNetTargets.setText (saved.artNetTargets, false);
    if (! oscTargets.hasKeyboardFocus (true))
        oscTargets.setText (saved.oscTargets, false);
    updateStatus();
}

void NetworkSetting::commit()
{
    PluginProjectAudioProcessor::NetworkTimecodeText text;
    text.artNetOn = artNetOn.getToggleState();
    text.keepAlive = keepAlive.getToggleState();
    text.artNetTargets = artNetTargets.getText().trim();
    text.oscTargets = oscTargets.getText().trim();

    auto* engine = engineOf (holder);
    // An equal text is skipped only when no problem is shown. After a refused edit, typing the
    // saved text again must still reach the holder, whose empty answer clears the problem.
    if (engine != nullptr && text == engine->getNetworkTimecode() && problem.isEmpty())
        return;
    problem = holder.setNetworkTimecode (text);
    // A refused list leaves the settings as they were: the toggles show them again, the
    // field keeps what was typed so it can be mended.
    if (problem.isNotEmpty() && engine != nullptr)
    {
        artNetOn.setToggleState (engine->getNetworkTimecode().artNetOn, juce::dontSendNotification);
        keepAlive.setToggleState (engine->getNetworkTimecode().keepAlive, juce::dontSendNotification);
    }
    updateStatus();
}

void NetworkSetting::updateStatus()
{
    juce::String line;
    if (problem.isNotEmpty())
    {
        // The label has room for one row, so only the first line of the problem is shown; a text
        // without a line break is shown whole.
        line = problem.upToFirstOccurrenceOf ("\n", false, false);
    }
    else
    {
        const auto& sender = holder.networkTimecode;
        if (! sender.getSettings().sendsAnything())
        {
            line = "Not sending";
        }
        else
        {
            // Only targets with failures are added, for example "120 frames sent; NAME: 3 failed
            // (REASON)", with the reason taken from the target's last system error number.
            line = juce::String (sender.counters().frames) + " frames sent";
            for (const auto& t : sender.targetCounters())
                if (t.failed > 0)
                    line << "; " << t.name << ": " << t.failed << " failed (" << std::strerror (t.lastError) << ")";
        }
    }
    status.setText (line, juce::dontSendNotification);
    status.setColour (juce::Label::textColourId, problem.isNotEmpty() ? juce::Colours::orange : juce::Colours::lightgrey);
}

void NetworkSetting::resized()
{
    // At a height of 120 each of the five rows gets 24. With a width of 500, x is 175 and w is
    // 300: the first toggle takes 75 and the second the remaining 225. Subtracting w / 4 instead
    // of using three quarters keeps the rounding from leaving a gap at the right edge.
    const int rowHeight = getHeight() / numRows;
    const int x = proportionOfWidth (0.35f), w = proportionOfWidth (0.6f);
    heading.setBounds (0, 0, getWidth(), rowHeight);
    artNetOn.setBounds (x, rowHeight, w / 4, rowHeight);
    keepAlive.setBounds (x + w / 4, rowHeight, w - w / 4, rowHeight);
    artNetTargets.setBounds (x, 2 * rowHeight, w, rowHeight);
    oscTargets.setBounds (x, 3 * rowHeight, w, rowHeight);
    status.setBounds (x, 4 * rowHeight, w, rowHeight);
}
}   // namespace KelStandalone
