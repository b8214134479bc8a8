#pragma once

// Runs the timecode processor on the device of a juce::AudioDeviceManager, as the
// app's holder and `tachyframe-cli live` both do: one device callback, one player,
// one set of MTC outputs.
//
// Around each device callback it keeps the processor on the device's clock (MtcOutputs,
// before and after the player), and while the input is muted it hands the player
// silence instead of the device's input. When the device starts it gives the MTC
// outputs the device and the MIDI output (the device manager's default output, the one
// the "MIDI Output:" selector picks, unless a fixed one is given); when it stops it
// takes them back. The player never gets the MIDI output: it would send each block's
// messages at once, whatever their positions.
//
// Threads: the device callbacks as JUCE calls them (audioDeviceIOCallbackWithContext on
// the audio thread, where nothing allocates, locks or waits beyond the player's own
// lock; the start and stop while the callback is not running); everything else on the
// message thread. Declare it after the device manager it serves, so it stops first.

#include "MtcOutputs.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

namespace KelStandalone
{
class DeviceHost : public juce::AudioIODeviceCallback
{
public:
    explicit DeviceHost (juce::AudioDeviceManager& manager) : deviceManager (manager) {}
    ~DeviceHost() override;

    // Sets a new processor up as a standalone host does: main buses only, 44.1 kHz and
    // 512 samples until a device says otherwise.
    static void prepareStandalone (juce::AudioProcessor&);

    // The processor the device runs from now on (null: none). The player prepares it
    // before the MTC outputs take it: the audio thread moves its clock outside the
    // player's lock. Message thread.
    void startProcessing (juce::AudioProcessor* processor);
    void stopProcessing() { startProcessing (nullptr); }

    // The MIDI output the MTC goes to from the next device start on, in place of the
    // device manager's default output; null: the default output again. The caller
    // keeps it open while the device may run. Message thread.
    void useFixedMidiOutput (juce::MidiOutput* output) noexcept { fixedMidiOutput = output; }

    // Message thread: the input is replaced by silence while muted.
    void setInputMuted (bool muted) noexcept { inputMuted.store (muted); }
    bool isInputMuted() const noexcept { return inputMuted.load(); }

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    juce::AudioProcessorPlayer player;
    MtcOutputs mtcOutputs;
    // Zeros handed to the player in place of the device's input while muted; sized
    // when the device starts.
    juce::AudioBuffer<float> silentInput;

private:
    juce::AudioDeviceManager& deviceManager;
    juce::MidiOutput* fixedMidiOutput = nullptr;
    std::atomic<bool> inputMuted { false };
    bool silentInputIsClear = false;   // audio thread only: silentInput holds zeros

    JUCE_DECLARE_NON_COPYABLE (DeviceHost)
};
}   // namespace KelStandalone
