#pragma once

// The front panel controller: the processor's editor, shown by the main window.
//
// It builds the whole panel from the embedded layout "MainUI.xml" with the UI engine
// (PluginUI), turns control reports into processor commands, and every 33 ms copies
// the processor's timecode, detected rate (marked "FW" while MIDI Time Code
// freewheels) and level onto the panel. It keeps no timecode state of its own beyond
// what the display needs.

#include "Timecode.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class KelDialogWindow;
class PluginProjectAudioProcessor;
class PluginUI;

class PluginProjectAudioProcessorEditor : public juce::AudioProcessorEditor,
                                          public juce::KeyListener,
                                          public juce::Timer,
                                          public juce::ActionListener,
                                          public juce::ActionBroadcaster
{
public:
    explicit PluginProjectAudioProcessorEditor (PluginProjectAudioProcessor&);
    ~PluginProjectAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void actionListenerCallback (const juce::String&) override;
    void timerCallback() override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    using juce::Component::keyPressed;

    // Reads a typed timecode ("2.15.12", "10", "01:02:03:04", ...) into the four numbers,
    // limits each to its range and rewrites text into the normal form "HH:MM:SS:FF".
    // Numbers the text does not mention keep their incoming values. See parseTypedTimecode.
    static void ParseTimecodeText (juce::String& text, int& hours, int& minutes, int& seconds, int& frames);

    // Reaction to one control report from the panel (message thread).
    void handleControlValue (const juce::String& productCode, const juce::String& controlID, double value);

    // Rewrites the start-offset field into its normal form.
    void normaliseStartOffset();

    PluginUI* getPluginUI() const noexcept { return pluginUI.get(); }
    KelDialogWindow* getDialogWindow() const noexcept { return dialogWindow.get(); }
    float getMeterLevel() const noexcept { return meterLevel; }

    // The maker's web page, opened by the logo.
    juce::URL makerWebPage { "https://www.brindlewave.com/tachyframe" };

    // Set by the host that runs the processor on a device: whether an audio device is
    // open now. While it says none, the rate label says so instead of the rate, until a
    // device opens. Empty (the default): a device is taken to be there.
    std::function<bool()> audioDeviceIsOpen;
    static constexpr const char* noAudioDeviceText = "No audio device";

    static constexpr int designWidth = 1024;
    static constexpr int designHeight = 512;

private:
    void MakeUI();
    juce::TextEditor* startOffsetField() const;

    // The processor, typed; it hides AudioProcessorEditor's untyped reference on purpose.
#if defined(__clang__)
 #pragma clang diagnostic push
 #pragma clang diagnostic ignored "-Wshadow-field"
#endif
    PluginProjectAudioProcessor& processor;
#if defined(__clang__)
 #pragma clang diagnostic pop
#endif
    std::unique_ptr<PluginUI> pluginUI;
    std::unique_ptr<KelDialogWindow> dialogWindow;   // hidden child of pluginUI, for messages and the busy box

    float meterLevel = 0.0f;                 // last level sent to the meter, linear 0..1
    float meterRelease = 0.8576959f;         // 10^(-2/30): 40 dB/s fall at 30 refreshes a second
    int lastShownFrame = -1;
    Timecode lastShownTime;   // the whole time shown: a jump can land on the same frame number
    int lastShownRate = -1;   // fps * 4 + 2 for drop frame + 1 while freewheeling
    bool showingNoDevice = false;
    juce::String rateTextBeforeNoDevice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProjectAudioProcessorEditor)
};
