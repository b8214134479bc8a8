#pragma once

// The standalone host shell.
//
// StandaloneFilterApp (the JUCE application object) owns the one main window,
// StandaloneFilterWindow, and the settings file Tachyframe.settings. The window
// owns a StandalonePluginHolder and its content component; the content component
// owns the processor's editor. The holder owns the processor, the audio/MIDI
// device manager and the player that runs the processor inside the device
// callback. The settings object belongs to the application and is only lent to
// the window and the holder.
//
// MIDI leaves through the holder's MtcOutputs, not through the player: the processor
// hands each block's messages to it (its MidiBlockObserver), which passes them to
// each output; the TimedMidiSender sends them to the "MIDI Output:" device at the
// times their sample positions stand for, and while the audio device is JACK the
// JackMtcPort sends them on a JACK MIDI port of its own, to the sample. Around each
// device callback MtcOutputs also keeps the processor's sample clock on the device's
// clock and its MTC output delay on the block size the device delivers.
//
// The device callback's work (input muting, the player, the MTC outputs around it) is
// the holder's DeviceHost, which tachyframe-cli live runs its processor through too.
//
// Threads: everything here runs on the message thread except the holder's
// audioDeviceIOCallbackWithContext, which runs on the audio device's thread and
// hands the cycle to the DeviceHost (which reads only its atomic mute flag and the
// pre-sized silent input, and MtcOutputs, which neither locks nor allocates); and the
// sender's own thread.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "midi_out/DeviceHost.h"
#include "net_out/NetTimecodeSender.h"

#include <atomic>
#include <memory>
#include <optional>

namespace KelStandalone
{
//==============================================================================
// Runs the processor with live audio and MIDI devices and keeps its state and the
// device set-up in the settings (keys "filterState", "audioSetup", "shouldMuteInput").
class StandalonePluginHolder : public juce::AudioIODeviceCallback,
                               public juce::Timer,
                               public juce::Value::Listener
{
public:
    struct InOutPair
    {
        short inputs, outputs;
    };

    class SettingsComponent;

    // settingsToUse may be null (then nothing is loaded or saved); it is deleted by the
    // holder only when takeOwnershipOfSettings is true.
    StandalonePluginHolder (juce::PropertySet* settingsToUse,
                            bool takeOwnershipOfSettings,
                            const juce::String& preferredDefaultDeviceName,
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                            const juce::Array<InOutPair>& channels,
                            bool shouldAutoOpenMidiInputs);
    ~StandalonePluginHolder() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                           int numInputChannels,
                                           float* const* outputChannelData,
                                           int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    virtual void createPlugin();
    virtual void deletePlugin();

    void valueChanged (juce::Value& value) override;
    void timerCallback() override;

    void savePluginState();
    void restoreProcessorState();
    void saveDeviceState();
    // Reads "shouldMuteInput" and "audioSetup" from the settings and (re)initialises the
    // device manager with the stored set-up, as the constructor does.
    void restoreDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);

    // Decodes a stored "filterState" text; false (and no allocation) when it is damaged.
    static bool decodeFilterState (const juce::String& text, juce::MemoryBlock& data);

    void startProcessing();
    void stopProcessing();

    int requiredInputChannels() const;
    int requiredOutputChannels() const;

    // Opens the settings component in its own "Audio/MIDI Settings" dialog.
    void showAudioSettingsDialog();

    // True while the audio callback replaces the device input by silence.
    bool isInputMuted() const noexcept { return deviceHost.isInputMuted(); }

    // Sends MIDI to the given sink instead of the "MIDI Output:" device (null: back to
    // the device). Message thread; what is pending is dropped.
    void useMidiSink (TimedMidiSender::Sink* sink);

    juce::OptionalScopedPointer<juce::PropertySet> settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    // What the device callback does, as tachyframe-cli live has it done too: the player,
    // the input muting, the processor's MIDI outputs and its device clock. Declared
    // after the device manager, which owns the MIDI output, so it stops first.
    DeviceHost deviceHost { deviceManager };
    juce::AudioProcessorPlayer& player { deviceHost.player };
    juce::Array<InOutPair> preferredChannels;
    bool feedbackLoopPossible = false;
    juce::Value shouldMuteInput;
    juce::AudioBuffer<float>& silentInput { deviceHost.silentInput };
    bool autoOpenMidiInputs = false;
    std::optional<juce::AudioDeviceManager::AudioDeviceSetup> preferredSetup;
    juce::Array<juce::MidiDeviceInfo> knownMidiInputs;

    // The processor's MIDI outputs and its device clock.
    MtcOutputs& mtcOutputs { deviceHost.mtcOutputs };

    // Art-Net timecode and OSC, on the MIDI Time Code's clock, to the targets saved with
    // the processor's state.
    NetTimecode::Sender networkTimecode;

    // Message thread: the network timecode settings from now on, checked first. A text
    // that does not parse changes nothing and gives its one line; else they are kept in
    // the processor (saved with its state) and the sender follows them, and the result
    // is empty, or a line for each target whose socket could not be made.
    juce::String setNetworkTimecode (const PluginProjectAudioProcessor::NetworkTimecodeText&);

    // Sends the processor's MIDI to the chosen output at the due times of its messages.
    TimedMidiSender& midiSender { mtcOutputs.sender };

    // The JACK MIDI port that carries the processor's MIDI Time Code while the audio
    // device is JACK; null otherwise, and while no JACK server can be reached.
    JackMtcPort* getJackMtcPort() const noexcept { return mtcOutputs.getJackMtcPort(); }

    // How often the holder looks for a JACK server that went away to be back.
    static constexpr int jackReturnPollMs = 1000;

private:
    // Message thread, every jackReturnPollMs: once the JACK server has gone (the JACK
    // device found closed under the holder), the dead device is let go on the next look
    // (JACK's thread may still be closing it on this one), and from then on the device
    // is opened again with the same set-up as soon as a server answers. A device the
    // user closed or changed is left alone.
    void reopenReturnedJackServer();

    struct JackReturnTimer : juce::Timer
    {
        explicit JackReturnTimer (StandalonePluginHolder& h) : holder (h) {}
        void timerCallback() override { holder.reopenReturnedJackServer(); }
        StandalonePluginHolder& holder;
    };

    enum class JackLoss
    {
        none,      // the device runs, or it is not JACK's
        seen,      // found closed under the holder on the last look
        released   // let go: waiting for a server to answer
    };
    JackLoss jackLoss = JackLoss::none;
    JackReturnTimer jackReturnTimer { *this };

    void openAudioDevices (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void closeAudioDevices();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePluginHolder)
};

//==============================================================================
// The audio and MIDI device chooser: JUCE's device selector on a dark look of its own,
// with a "MIDI Output:" selector when the processor produces MIDI and a MIDI input list
// when it accepts MIDI. The "Feedback Loop:" row appears only when the holder reports
// a possible feedback loop. Must be destroyed before its holder.
class StandalonePluginHolder::SettingsComponent : public juce::Component
{
public:
    SettingsComponent (StandalonePluginHolder& holder,
                       juce::AudioDeviceManager& deviceManagerToUse,
                       int maxAudioInputChannels,
                       int maxAudioOutputChannels);
    ~SettingsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Declared before the children so that it outlives them; the front panel may
    // override colours in it, which then affect this component only.
    juce::LookAndFeel_V4 settingsLookAndFeel;
    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::Label muteLabel;
    juce::ToggleButton muteToggle;   // shown only when a feedback loop is possible

private:
    StandalonePluginHolder& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};

//==============================================================================
// The one top-level window: shows the processor's editor, remembers its position in
// "windowX"/"windowY" and ends the application when its close button is pressed.
class StandaloneFilterWindow : public juce::DocumentWindow
{
public:
    using InOutPair = StandalonePluginHolder::InOutPair;

    // The default when no position is stored; either coordinate at this value centres the window.
    static constexpr int noStoredPosition = -100;

    class MainContentComponent;

    StandaloneFilterWindow (const juce::String& title,
                            juce::Colour backgroundColour,
                            juce::PropertySet* settingsToUse,
                            bool takeOwnershipOfSettings,
                            const juce::String& preferredDefaultDeviceName = {},
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                            const juce::Array<InOutPair>& preferredChannelConfigurations = {},
                            bool autoOpenMidiInputs = false);
    ~StandaloneFilterWindow() override;

    void resized() override;
    void closeButtonPressed() override;

    virtual StandalonePluginHolder* getPluginHolder() { return holder.get(); }

    // Shows or hides the notification bar above the editor and resizes the content.
    void inputMutedChanged (bool muted);

    MainContentComponent* getMainContent() const;

    // Reads a stored window coordinate: a whole number, else noStoredPosition.
    static int readStoredCoordinate (const juce::PropertySet&, const juce::String& key);

    // The stored bounds for a window of this size when both coordinates are stored and
    // the window would touch one of the display areas; otherwise nothing (centre it).
    static std::optional<juce::Rectangle<int>> storedBounds (const juce::PropertySet&, int width, int height,
                                                             const juce::Array<juce::Rectangle<int>>& displayAreas);

private:
    void restorePosition();

    std::unique_ptr<StandalonePluginHolder> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};

//==============================================================================
// The window's content: the notification bar (hidden unless the input is muted for a
// possible feedback loop) above the processor's editor.
class StandaloneFilterWindow::MainContentComponent : public juce::Component,
                                                     public juce::Value::Listener,
                                                     public juce::Button::Listener,
                                                     public juce::ComponentListener
{
public:
    class NotificationArea : public juce::Component
    {
    public:
        static constexpr int height = 30;

        explicit NotificationArea (juce::Button::Listener* settingsButtonListener);

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::Label notification;
        juce::TextButton settingsButton;
    };

    explicit MainContentComponent (StandaloneFilterWindow& window);
    ~MainContentComponent() override;

    void resized() override;
    void valueChanged (juce::Value&) override;
    void buttonClicked (juce::Button*) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    void inputMutedChanged (bool muted);

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    NotificationArea& getNotificationArea() noexcept { return notification; }
    bool isNotificationShown() const noexcept { return showNotification; }

private:
    juce::Rectangle<int> editorArea() const;

    StandaloneFilterWindow& owner;
    NotificationArea notification;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMutedValue;
    bool showNotification = false;
    bool editorResizing = false;   // the editor's own size change is being followed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};

//==============================================================================
// The application object: name, version, settings file, screen saver, main window
// and the quit protocol.
class StandaloneFilterApp : public juce::JUCEApplication
{
public:
    StandaloneFilterApp();
    ~StandaloneFilterApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    virtual StandaloneFilterWindow* createWindow();

    StandaloneFilterWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    // The settings file options: Tachyframe.settings in the folder Tachyframe of the
    // user application-data folder.
    static juce::PropertiesFile::Options makeSettingsOptions (const juce::String& applicationName);

    juce::ApplicationProperties applicationProperties;

private:
    std::unique_ptr<StandaloneFilterWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterApp)
};

}   // namespace KelStandalone
