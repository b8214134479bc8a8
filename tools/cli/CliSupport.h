#pragma once

// What the commands of tachyframe-cli share besides their command lines (CommandLine.h):
// running the processor over a recording and writing one.
//
// Each command lives in a file of its own (DecodeCommand.cpp, CheckCommand.cpp,
// GenerateCommand.cpp); CliCommands.cpp picks one by name.

#include "CliCommands.h"
#include "CommandLine.h"
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace TachyframeCli
{
// A path as the user typed it, relative to the working directory.
juce::File resolvePath (const juce::String&);

//==============================================================================
// A WAV or AIFF recording opened for reading, or refused with the reason. It is read
// through a large buffer, so reading costs a system call per megabyte, not per block.
class Recording
{
public:
    explicit Recording (const juce::String& path);

    const juce::String path;
    double sampleRate() const { return reader->sampleRate; }
    int64_t length() const { return reader->lengthInSamples; }

    // The channels that are read: the file's first two, or its only one.
    int channels() const { return (int) std::min<unsigned int> (2, reader->numChannels); }

    // Reads n samples from start into the first channels() channels of the buffer.
    // Refuses a file that cannot be read.
    void read (juce::AudioBuffer<float>& into, int64_t start, int n);

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
};

// Runs the processor over the whole recording as a device would, blockSize samples at a
// time (the last block shorter), after preparing it for the recording's sample rate. A
// stalled decoder is renewed between blocks, as the host does it. afterBlock sees each
// block's place in the recording, its MIDI and what the processor left in the block
// (the generator's output; one channel for a mono recording).
using AfterBlock = std::function<void (int64_t start, int numSamples, const juce::MidiBuffer& midi,
                                       const juce::AudioBuffer<float>& output)>;
// onPrepared runs once the processor is prepared, before the first block (to start the
// generator, which needs the sample rate).
void processRecording (Recording&, PluginProjectAudioProcessor&, int blockSize, const AfterBlock& afterBlock,
                       const std::function<void()>& onPrepared = {});

//==============================================================================
// A stereo 24-bit WAV file being written: beside its target, moved over it only when
// complete, so a failed run leaves an existing file alone. Refuses what cannot be written.
class WavOutput
{
public:
    static constexpr int channels = 2;
    static constexpr int bits = 24;

    WavOutput (const juce::String& path, double sampleRate);
    // Writes n samples of the buffer's first two channels (a one-channel buffer on both).
    void write (const juce::AudioBuffer<float>&, int n);
    // Finishes the file and puts it in place.
    void finish();

private:
    juce::String path;
    std::unique_ptr<juce::TemporaryFile> temp;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

//==============================================================================
// The commands, each with its arguments after the command's name.
int decodeCommand (const juce::StringArray& args, std::ostream& out);
int checkCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress);
int generateCommand (const juce::StringArray& args);
int jamCommand (const juce::StringArray& args);
}   // namespace TachyframeCli
