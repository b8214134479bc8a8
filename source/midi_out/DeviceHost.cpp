#include "DeviceHost.h"

namespace KelStandalone
{
DeviceHost::~DeviceHost()
{
    mtcOutputs.stopFollowing();
    stopProcessing();
}

void DeviceHost::prepareStandalone (juce::AudioProcessor& processor)
{
    processor.disableNonMainBuses();
    processor.setRateAndBufferSizeDetails (44100, 512);
}

void DeviceHost::startProcessing (juce::AudioProcessor* processor)
{
    if (processor == nullptr)
    {
        mtcOutputs.attach (nullptr);
        player.setProcessor (nullptr);
        return;
    }
    player.setProcessor (processor);
    mtcOutputs.attach (dynamic_cast<PluginProjectAudioProcessor*> (processor));
}

void DeviceHost::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                   float* const* outputChannelData, int numOutputChannels,
                                                   int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    if (inputMuted.load())
    {
        jassert (numInputChannels <= silentInput.getNumChannels());

        if (! silentInputIsClear)
        {
            silentInput.clear();
            silentInputIsClear = true;
        }

        // A device whose blocks grew while running (a JACK period change) outgrows the
        // silence; without input channels the player gives the processor silence itself.
        if (numSamples <= silentInput.getNumSamples())
            inputChannelData = silentInput.getArrayOfReadPointers();
        else
            numInputChannels = 0;
    }

    // Before the block: the processor's clock moves on by the input the device lost.
    mtcOutputs.beginCycle (numSamples);
    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData, numOutputChannels,
                                             numSamples, context);
    mtcOutputs.endCycle();
}

void DeviceHost::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    silentInput.setSize (device->getActiveInputChannels().countNumberOfSetBits(), device->getCurrentBufferSizeSamples());
    silentInput.clear();
    silentInputIsClear = true;

    player.audioDeviceAboutToStart (device);
    mtcOutputs.deviceStarting (*device);

    // Choosing another output in the "MIDI Output:" selector restarts the device
    // callbacks, so the new output arrives here.
    mtcOutputs.connectMidiOutput (fixedMidiOutput != nullptr ? fixedMidiOutput : deviceManager.getDefaultMidiOutput());
}

void DeviceHost::audioDeviceStopped()
{
    mtcOutputs.deviceStopped();
    player.audioDeviceStopped();
    silentInput.setSize (0, 0);
    silentInputIsClear = false;
}
}   // namespace KelStandalone
