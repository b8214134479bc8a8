#pragma once

// Helpers of the command-line tool's tests: running a command in-process, and a
// fixture with a scratch folder the tests write WAV recordings into.

#include "CliCommands.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace clitest
{
struct Result
{
    int status;
    std::string out, err;
};

// Runs the command line args (without the program name) as tachyframe-cli would.
inline Result runCli (const juce::StringArray& args)
{
    std::ostringstream out, err;
    const int status = TachyframeCli::run (args, out, err);
    return { status, out.str(), err.str() };
}

struct WavFormat
{
    double sampleRate = 48000.0;
    int channels = 1;
    int bitsPerSample = 24;
};

// Writes the samples to a new WAV file (replacing any file of that name) on the first
// channel; any further channels are silent.
inline void writeWav (const juce::File& file, const std::vector<float>& samples, const WavFormat& format = {})
{
    file.deleteFile();   // the stream would append to it
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), format.sampleRate, (unsigned int) format.channels,
                             format.bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    juce::AudioBuffer<float> buffer (format.channels, (int) samples.size());
    buffer.clear();
    buffer.copyFrom (0, 0, samples.data(), (int) samples.size());
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// A scratch folder for one test, removed afterwards.
class FilesTest : public ::testing::Test
{
protected:
    juce::File dir = juce::File::createTempFile ("cli");

    void SetUp() override { ASSERT_TRUE (dir.createDirectory()); }
    void TearDown() override { dir.deleteRecursively(); }

    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }

    // Writes a WAV file of that name into the folder; returns its path.
    juce::String writeWav (const char* name, const std::vector<float>& samples, const WavFormat& format = {})
    {
        const auto file = dir.getChildFile (name);
        clitest::writeWav (file, samples, format);
        return file.getFullPathName();
    }
};
}   // namespace clitest
