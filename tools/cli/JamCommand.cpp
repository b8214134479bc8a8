// tachyframe-cli jam: clean LTC regenerated from a recording's code, written to a WAV
// file of the same length, with the processor's generator jammed to the code as the app
// jams it (continuously: time, rate, speed and phase, over dropouts and bad frames; a
// real jump followed at a frame boundary; the user bits passed through).

#include "CliSupport.h"

namespace TachyframeCli
{
int jamCommand (const juce::StringArray& args)
{
    int blockSize = defaultBlockSize;
    double freewheel = PluginProjectAudioProcessor::defaultFreewheelSeconds;

    CommandLine commandLine ("jam", "an input and an output file");
    addBlockSizeOption (commandLine, blockSize);
    addFreewheelOption (commandLine, freewheel);
    const auto files = commandLine.parseFiles (args, 2);
    if (files.size() < 2)
        fail ("jam needs an input file and an output file");

    Recording recording (files[0]);
    if (resolvePath (files[1]) == resolvePath (files[0]))
        fail ("jam cannot write over its input file");
    WavOutput output (files[1], recording.sampleRate());

    PluginProjectAudioProcessor processor;
    processor.setFreewheelSeconds (freewheel);
    processor.setGeneratorMode (PluginProjectAudioProcessor::GeneratorMode::jamContinuous);

    processRecording (
        recording, processor, blockSize,
        [&] (int64_t, int n, const juce::MidiBuffer&, const juce::AudioBuffer<float>& block) {
            output.write (block, n);
        },
        [&] {
            // Once the processor knows the recording's sample rate.
            if (! processor.startGenerator (0, 0, 0, 0))
                fail ("the LTC encoder could not be created");
        });
    output.finish();
    return exitOk;
}
}   // namespace TachyframeCli
