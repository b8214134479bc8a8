/*
 * Runs the audio engine as a desktop application, from creating the processor and opening devices
 * to storing the set-up. Audio callbacks reach the holder and are forwarded to deviceHost, which
 * is handed the processor in startProcessing and told to stop in stopProcessing; the network
 * timecode sender is attached and detached at the same two points. The constructor depends on its
 * order: the processor must exist before channel counts are read, and its saved state is restored
 * before processing starts. One property set stores the device set-up, the mute flag and the
 * processor state. Timers started at the end of construction are stopped first in the destructor.
 */
#include "Kel_StandaloneFilterApp.h"

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "SettingsFileRepair.h"
#include "xml/XmlGuard.h"

namespace KelStandalone
{
namespace
{
juce::AudioProcessorEditor* makeFrontPanel (PluginProjectAudioProcessor& p)
{
    return new PluginProjectAudioProcessorEditor (p);
}
}   // namespace

// A null settingsToUse is allowed: the load and save methods then do nothing with stored values.
// When ownership is not taken, the caller must keep the set alive until the destructor has
// finished, because closeAudioDevices still writes to it.
StandalonePluginHolder::StandalonePluginHolder (juce::PropertySet* settingsToUse,
                                                bool takeOwnershipOfSettings,
                                                const juce::String& preferredDefaultDeviceName,
                                                const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                const juce::Array<InOutPair>& channels,
                                                bool shouldAutoOpenMidiInputs)
    : settings (settingsToUse, takeOwnershipOfSettings),
      preferredChannels (channels),
      autoOpenMidiInputs (shouldAutoOpenMidiInputs)
{
    // The set-up is copied, so the caller's structure need not outlive this call.
    if (preferredSetupOptions != nullptr)
        preferredSetup = *preferredSetupOptions;

    // The listener hears about this (and the stored value set while opening the
    // devices) asynchronously, so inputMuted ends up mirroring the stored setting.
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;

    // This must come before requiredInputChannels, which returns 0 while there is no processor and
    // would have the devices opened without inputs.
    createPlugin();

    const bool audioInputWanted = requiredInputChannels() > 0;

    midiSender.start();

    // The devices open while deviceHost has not yet been given the processor; that happens in
    // startProcessing, after the saved state has been loaded into it.
    openAudioDevices (audioInputWanted, preferredDefaultDeviceName);
    restoreProcessorState();
    startProcessing();

    // A saved text that no longer parses (edited by hand) sends nothing.
    if (auto* engine = dynamic_cast<PluginProjectAudioProcessor*> (processor.get()))
        setNetworkTimecode (engine->getNetworkTimecode());

    // Each tick, two a second, compares the connected MIDI inputs with the last known list, so an
    // input plugged in later is enabled without a restart.
    if (autoOpenMidiInputs)
        startTimer (500);

    mtcOutputs.followDevices (deviceManager);
    jackReturnTimer.startTimer (jackReturnPollMs);
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    // The timers go first so that no later tick works on a device manager that is being shut down.
    // The processor is deleted before the devices are closed, and its state is not saved here:
    // savePluginState does nothing once the processor is gone, so it has to be called before
    // destruction.
    jackReturnTimer.stopTimer();
    stopTimer();
    networkTimecode.stop();
    mtcOutputs.stopFollowing();
    deletePlugin();
    closeAudioDevices();
}

//==============================================================================
void StandalonePluginHolder::createPlugin()
{
    // The app shows the front panel; the engine alone has no window code.
    PluginProjectAudioProcessor::setEditorFactory (makeFrontPanel);

    // JUCE's AudioProcessor constructor picks up its wrapper type from the value set here, so both
    // calls must precede createPluginFilter. The type is put back to undefined afterwards so that
    // a processor created later does not inherit it.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> newProcessor (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor = std::move (newProcessor);
    DeviceHost::prepareStandalone (*processor);

    // The processor has stereo in and out, but its output never reaches its input
    // by itself, so no feedback warning or mute toggle is offered.
    feedbackLoopPossible = false;
}

// Returns an empty string on success, and also when the processor is not the expected engine
// class; otherwise it returns the text of the problem. The text is parsed before anything is
// changed, so one that does not parse leaves both the engine and the sender as they were.
juce::String StandalonePluginHolder::setNetworkTimecode (const PluginProjectAudioProcessor::NetworkTimecodeText& text)
{
    auto* engine = dynamic_cast<PluginProjectAudioProcessor*> (processor.get());
    if (engine == nullptr)
        return {};
    const auto read = NetTimecode::readSettings (text);
    if (const auto* problem = std::get_if<std::string> (&read))
        return juce::String (*problem);
    engine->setNetworkTimecode (text);
    // The sender is configured again only when the parsed settings differ from its own or it is
    // not running. A text that is merely written differently but parses to equal settings is
    // stored in the engine without disturbing a running sender. The engine already holds the text
    // when configure reports its result.
    const auto& wanted = std::get<NetTimecode::Settings> (read);
    if (wanted != networkTimecode.getSettings() || ! networkTimecode.isRunning())
        return juce::String (networkTimecode.configure (wanted));
    return {};
}

void StandalonePluginHolder::deletePlugin()
{
    // The sender and deviceHost must let go of the processor before it is destroyed, since both
    // were given a raw pointer to it.
    stopProcessing();
    processor = nullptr;
}

void StandalonePluginHolder::startProcessing()
{
    // deviceHost gets the processor before the network sender is attached; stopProcessing undoes
    // the two in the opposite order. A processor of another class still runs, but without network
    // timecode.
    deviceHost.startProcessing (processor.get());
    // Network timecode follows the processor the device runs.
    if (auto* engine = dynamic_cast<PluginProjectAudioProcessor*> (processor.get()))
        networkTimecode.attach (engine, &mtcOutputs);
}

void StandalonePluginHolder::stopProcessing()
{
    networkTimecode.attach (nullptr, nullptr);
    deviceHost.stopProcessing();
}

int StandalonePluginHolder::requiredInputChannels() const
{
    if (processor == nullptr)
        return 0;

    // The first preferred pair wins over the processor's own main bus. With a pair of 1 in and 2
    // out and a stereo processor, this gives 1; with an empty list it gives 2. Later pairs are not
    // looked at.
    return preferredChannels.size() > 0 ? preferredChannels.getReference (0).inputs
                                        : processor->getMainBusNumInputChannels();
}

int StandalonePluginHolder::requiredOutputChannels() const
{
    if (processor == nullptr)
        return 0;

    return preferredChannels.size() > 0 ? preferredChannels.getReference (0).outputs
                                        : processor->getMainBusNumOutputChannels();
}

//==============================================================================
void StandalonePluginHolder::openAudioDevices (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    // The callbacks are registered before a device is opened, so the holder is told of the first
    // device start as well. The empty identifier makes the player hear every enabled MIDI input,
    // and closeAudioDevices must pass the same identifier and player to remove it.
    deviceManager.addAudioCallback (this);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    restoreDeviceState (enableAudioInput, preferredDefaultDeviceName);
}

void StandalonePluginHolder::restoreDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    std::unique_ptr<juce::XmlElement> savedSetup;

    if (settings != nullptr)
    {
        // A stored text JUCE's XML reader would mishandle counts as no stored set-up.
        savedSetup = xmlguard::parse (settings->getValue ("audioSetup"));
        // The device manager keeps the element and writes it on one line when the set-up
        // is saved; JUCE's single-line writer crashes on text beside child elements.
        if (savedSetup != nullptr)
            settingsfile::removeMixedText (*savedSetup);
        // Without a stored value the input is unmuted. Without a property set this line is not
        // reached, and the true set in the constructor stays.
        shouldMuteInput.setValue (settings->getBoolValue ("shouldMuteInput", false));
    }

    // Zero inputs are requested when input is not wanted, whatever the processor could take. A
    // usable saved set-up takes precedence; the preferred device name and set-up serve the choice
    // of a default device.
    const int inputs = enableAudioInput ? requiredInputChannels() : 0;
    const int outputs = requiredOutputChannels();

    // A saved element that is not a DEVICESETUP is ignored by the device manager,
    // which then opens its default devices; the error text is of no use here.
    deviceManager.initialise (inputs, outputs, savedSetup.get(), true, preferredDefaultDeviceName,
                              preferredSetup.has_value() ? &*preferredSetup : nullptr);
}

void StandalonePluginHolder::closeAudioDevices()
{
    // The state is saved while the manager still has its device. Removing the audio callback makes
    // JUCE call audioDeviceStopped on the holder if a device is running, so deviceHost must still
    // be usable at that point.
    saveDeviceState();
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (this);
}

void StandalonePluginHolder::saveDeviceState()
{
    if (settings == nullptr)
        return;

    // Null when no set-up was explicitly chosen: stored as an empty value.
    auto xml = deviceManager.createStateXml();
    settings->setValue ("audioSetup", xml.get());
    settings->setValue ("shouldMuteInput", (bool) shouldMuteInput.getValue());
}

void StandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;
    processor->getStateInformation (data);
    // The state is binary, so it is stored as Base64 text under the key that restoreProcessorState
    // reads. Changing the key or the encoding on one side only would lose users' saved state.
    settings->setValue ("filterState", data.toBase64Encoding());
}

void StandalonePluginHolder::restoreProcessorState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;

    // A text that does not decode, or decodes to no bytes, leaves the new processor with its
    // initial state.
    if (decodeFilterState (settings->getValue ("filterState"), data) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

bool StandalonePluginHolder::decodeFilterState (const juce::String& text, juce::MemoryBlock& data)
{
    return settingsfile::decodeFilterState (text, data);
}

//==============================================================================
void StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                               int numInputChannels,
                                                               float* const* outputChannelData,
                                                               int numOutputChannels,
                                                               int numSamples,
                                                               const juce::AudioIODeviceCallbackContext& context)
{
    // Runs on the device's audio thread, so nothing that blocks, allocates or touches the user
    // interface belongs here.
    deviceHost.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                 numOutputChannels, numSamples, context);
}

void StandalonePluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    deviceHost.audioDeviceAboutToStart (device);
}

void StandalonePluginHolder::audioDeviceStopped()
{
    deviceHost.audioDeviceStopped();
}

void StandalonePluginHolder::useMidiSink (TimedMidiSender::Sink* sink)
{
    mtcOutputs.useMidiSink (sink);
}

// Brings the JACK device back after its server went away. It is written to be called repeatedly,
// each call taking one step: the first that finds a closed device moves jackLoss from none to
// seen, the second closes the device and moves it to released, and later ones look for a server
// until a device opens and jackLoss returns to none.
void StandalonePluginHolder::reopenReturnedJackServer()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    // Another device type, or a device that is open, means there is nothing to recover, so a
    // half-finished recovery is dropped.
    if (deviceManager.getCurrentAudioDeviceType() != "JACK" || (device != nullptr && device->isOpen()))
    {
        jackLoss = JackLoss::none;
        return;
    }

    if (device != nullptr)
    {
        // JUCE closes its JACK device from JACK's own thread when the server shuts down;
        // it is let go one look later, once that has surely finished.
        if (jackLoss == JackLoss::seen)
        {
            // After this the manager has no current device, so the next call passes the block
            // above and reaches the search for a server.
            deviceManager.closeAudioDevice();
            jackLoss = JackLoss::released;
        }
        else
        {
            jackLoss = JackLoss::seen;
        }
        return;
    }

    // No device: the user chose none, unless the holder let a dead one go.
    if (jackLoss != JackLoss::released)
        return;

    // A client opened now makes libjack free the process's dead clients: not while the
    // MTC port may still be taken for alive.
    if (auto* port = getJackMtcPort(); port != nullptr && port->isAlive())
        return;

    // The scan's short-lived client fails at once while no server runs.
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return;
    type->scanForDevices();
    // False asks for output names and true for input names. Both lists empty means that no server
    // answered, and jackLoss stays released so that the next call scans again.
    if (type->getDeviceNames (false).isEmpty() && type->getDeviceNames (true).isEmpty())
        return;

    // Reopens with the manager's last set-up, so the user's choice survives the server's restart.
    // If no device opens, jackLoss is not reset and the search can go on.
    deviceManager.restartLastAudioDevice();
    if (auto* reopened = deviceManager.getCurrentAudioDevice(); reopened != nullptr && reopened->isOpen())
        jackLoss = JackLoss::none;
}

//==============================================================================
void StandalonePluginHolder::valueChanged (juce::Value& value)
{
    // The changes come from the stored setting in restoreDeviceState and from the settings page's
    // toggle, which shares this value.
    deviceHost.setInputMuted ((bool) value.getValue());
}

void StandalonePluginHolder::timerCallback()
{
    const auto available = juce::MidiInput::getAvailableDevices();

    if (available == knownMidiInputs)
        return;

    // Only the differences are acted on, so a device present both times keeps whatever the user
    // chose for it. With A and B known and B and C available, A is disabled, C is enabled and B is
    // left alone.
    for (const auto& known : knownMidiInputs)
        if (! available.contains (known))
            deviceManager.setMidiInputDeviceEnabled (known.identifier, false);

    for (const auto& device : available)
        if (! knownMidiInputs.contains (device))
            deviceManager.setMidiInputDeviceEnabled (device.identifier, true);

    knownMidiInputs = available;
}

//==============================================================================
void StandalonePluginHolder::showAudioSettingsDialog()
{
    int maxInputs = 0, maxOutputs = 0;

    if (preferredChannels.size() > 0)
    {
        maxInputs = juce::jmax (0, (int) preferredChannels.getReference (0).inputs);
        maxOutputs = juce::jmax (0, (int) preferredChannels.getReference (0).outputs);
    }

    // The processor's bus layouts override the preferred pair; a stereo default layout gives 2.
    // The pair's numbers remain only where there is no processor or no such bus.
    if (processor != nullptr)
    {
        if (auto* bus = processor->getBus (true, 0))
            maxInputs = juce::jmax (0, bus->getDefaultLayout().size());

        if (auto* bus = processor->getBus (false, 0))
            maxOutputs = juce::jmax (0, bus->getDefaultLayout().size());
    }

    auto content = std::make_unique<SettingsComponent> (*this, deviceManager, maxInputs, maxOutputs);
    content->setSize (500, 550);

    juce::DialogWindow::LaunchOptions options;
    // The colour is read before release, which leaves content null. The dialog then owns the
    // component and stays open after this method returns, while the component refers to the
    // holder, so the holder must outlive it.
    options.dialogBackgroundColour = content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setOwned (content.release());
    options.dialogTitle = juce::translate ("Audio/MIDI Settings");
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    options.componentToCentreAround = nullptr;
    options.launchAsync();
}

//==============================================================================
StandalonePluginHolder::SettingsComponent::SettingsComponent (StandalonePluginHolder& holder,
                                                              juce::AudioDeviceManager& deviceManagerToUse,
                                                              int maxAudioInputChannels,
                                                              int maxAudioOutputChannels)
    : deviceSelector (deviceManagerToUse,
                      0, maxAudioInputChannels,
                      0, maxAudioOutputChannels,
                      holder.processor != nullptr && holder.processor->acceptsMidi(),
                      holder.processor != nullptr && holder.processor->producesMidi(),
                      true,
                      false),
      muteLabel ("Feedback Loop:", "Feedback Loop:"),
      muteToggle ("Mute audio input"),
      owner (holder)
{
    // An opaque component promises JUCE to cover its whole area, which paint does by filling it.
    setOpaque (true);

    settingsLookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, juce::Colours::black);
    settingsLookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);
    settingsLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black);
    settingsLookAndFeel.setColour (juce::ListBox::backgroundColourId, juce::Colours::black);
    settingsLookAndFeel.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    settingsLookAndFeel.setColour (juce::ScrollBar::thumbColourId, juce::Colours::grey);
    setLookAndFeel (&settingsLookAndFeel);

    muteToggle.setClickingTogglesState (true);
    // The toggle and the holder share one value, so a click reaches valueChanged and is also what
    // saveDeviceState stores.
    muteToggle.getToggleStateValue().referTo (owner.shouldMuteInput);

    addAndMakeVisible (deviceSelector);

    if (owner.feedbackLoopPossible)
    {
        addAndMakeVisible (muteToggle);
        addAndMakeVisible (muteLabel);
        muteLabel.attachToComponent (&muteToggle, true);
    }
}

StandalonePluginHolder::SettingsComponent::~SettingsComponent()
{
    // The look and feel is a member, so the component must stop pointing to it before the members
    // are destroyed.
    setLookAndFeel (nullptr);
}

void StandalonePluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void StandalonePluginHolder::SettingsComponent::resized()
{
    auto area = getLocalBounds();

    if (owner.feedbackLoopPossible)
    {
        const int itemHeight = deviceSelector.getItemHeight();
        const int width = area.getWidth();
        // With a width of 500 and an item height of 24, the toggle sits at x 175, y 12 and is 300
        // wide; the selector then starts at y 36. The label attached to the toggle places itself
        // to the left.
        muteToggle.setBounds ((int) (0.35 * width), itemHeight / 2, (int) (0.6 * width), itemHeight);
        area.removeFromTop (itemHeight);
        area.removeFromTop (itemHeight / 2);
    }

    deviceSelector.setBounds (area);
}

} // namespace KelStandalone
