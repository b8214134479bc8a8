// tachyframe-cli generate: the processor's LTC generator written to a WAV file.

#include "CliSupport.h"

#include "Timecode.h"

namespace TachyframeCli
{
namespace
{
constexpr int defaultRate = 48000;
constexpr int minRate = 8000;
constexpr int maxRate = 384000;
constexpr double maxSeconds = 24.0 * 3600.0;
constexpr int outputChannels = 2;
constexpr int outputBits = 24;
constexpr int generateBlockSize = 1024;
}   // namespace

int generateCommand (const juce::StringArray& args)
{
    std::optional<int> rateIndex;
    std::optional<double> seconds;
    juce::String startText;
    bool haveStart = false;
    int sampleRate = defaultRate;

    CommandLine commandLine ("generate", "output file");
    commandLine.option ("--fps", [&] (const juce::String& value) {
        const juce::StringArray names { "24", "25", "30", "30df" };
        if (! names.contains (value))
            fail ("unknown frame rate " + value.quoted() + " (use 24, 25, 30 or 30df)");
        rateIndex = names.indexOf (value);
    });
    commandLine.option ("--start", [&] (const juce::String& value) {
        startText = value;
        haveStart = true;
    });
    commandLine.option ("--seconds", [&] (const juce::String& value) {
        seconds = parseNumber (value);
        if (! seconds || *seconds <= 0.0 || *seconds > maxSeconds)
            fail ("--seconds must be a number above 0 and at most " + juce::String ((int) maxSeconds));
    });
    commandLine.option ("--rate", [&] (const juce::String& text) {
        const auto value = parseInteger (text);
        if (! value || *value < minRate || *value > maxRate)
            fail ("--rate must be a whole number of samples per second from " + juce::String (minRate)
                  + " to " + juce::String (maxRate));
        sampleRate = (int) *value;
    });
    const auto outPath = commandLine.parse (args);

    if (! rateIndex)
        fail ("generate needs --fps 24|25|30|30df");
    if (! haveStart)
        fail ("generate needs --start (for example 00:00:00:00 or 2.15.12)");
    if (! seconds)
        fail ("generate needs --seconds");
    commandLine.requireFile (outPath);

    // The start offset is read as the front panel's field reads it: digits, ':' and '.'
    // only, at most 11 characters.
    if (startText.isEmpty() || startText.length() > 11 || ! startText.containsOnly ("0123456789:."))
        fail ("--start " + startText.quoted() + " is not a timecode (digits, ':' and '.', at most 11 characters)");

    const auto totalSamples = (int64_t) std::llround (*seconds * sampleRate);
    const int64_t dataBytes = totalSamples * outputChannels * (outputBits / 8);
    if (totalSamples < 1)
        fail ("--seconds is too short for one sample");
    if (dataBytes > (int64_t) 0xFFFFFFFFu - 1024)
        fail ("--seconds is too long: the WAV file would exceed 4 GiB");

    const auto target = resolvePath (outPath);
    if (target.isDirectory())
        fail ("cannot write " + outPath.quoted() + ": it is a directory");
    if (! target.getParentDirectory().isDirectory())
        fail ("cannot write " + outPath.quoted() + ": no such directory");

    const auto start = Timecode::fromTypedText (startText);

    // Written beside the target and moved over it only when complete.
    juce::TemporaryFile temp (target);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (stream->failedToOpen())
            fail ("cannot write " + outPath.quoted() + ": " + stream->getStatus().getErrorMessage());

        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), (double) sampleRate, (unsigned int) outputChannels, outputBits, {}, 0));
        if (writer == nullptr)
            fail ("cannot write " + outPath.quoted());
        stream.release();   // the writer owns it now
    }

    PluginProjectAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, generateBlockSize);
    processor.prepareToPlay (sampleRate, generateBlockSize);
    processor.generatorRateIndex = *rateIndex;
    if (! processor.startGenerator (start.hours, start.minutes, start.seconds, start.frames))
        fail ("the LTC encoder could not be created");

    juce::AudioBuffer<float> buffer (outputChannels, generateBlockSize);
    juce::MidiBuffer midi;

    for (int64_t done = 0; done < totalSamples;)
    {
        const int n = (int) std::min<int64_t> (generateBlockSize, totalSamples - done);
        buffer.setSize (outputChannels, n, false, false, true);
        processor.processBlock (buffer, midi);
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            fail ("cannot write " + outPath.quoted() + ": write failed (disk full?)");
        done += n;
    }

    if (! writer->flush())
        fail ("cannot write " + outPath.quoted() + ": write failed (disk full?)");
    writer.reset();

    if (! temp.overwriteTargetFileWithTemporary())
        fail ("cannot write " + outPath.quoted());
    return exitOk;
}
}   // namespace TachyframeCli
