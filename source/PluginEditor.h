#pragma once

// The processor's editor: the front panel the main window shows.

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProjectAudioProcessor;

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
    // Numbers the text does not mention keep their incoming values.
    static void ParseTimecodeText (juce::String& text, int& hours, int& minutes, int& seconds, int& frames);

    static constexpr int designWidth = 1024;
    static constexpr int designHeight = 512;

private:
    PluginProjectAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProjectAudioProcessorEditor)
};
