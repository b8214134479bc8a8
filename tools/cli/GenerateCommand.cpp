// tachyframe-cli generate: the processor's LTC generator written to a WAV file.

#include "CliSupport.h"

#include "Timecode.h"

namespace TachyframeCli
{
namespace
{
// Turns command-line options into a finite WAV file of timecode. Options are collected by
// callbacks during parsing, then checked for presence and size before the output and processor are
// created. The processor is then driven offline, block by block, and each block goes straight to
// the file until the sample count is reached.
constexpr int defaultRate = 48000;
constexpr int minRate = 8000;
constexpr int maxRate = 384000;
constexpr double maxSeconds = 24.0 * 3600.0;
constexpr int generateBlockSize = 1024;
}   // namespace

int generateCommand (const juce::StringArray& args)
{
    std::optional<int> rateIndex;
    std::optional<double> seconds;
    juce::String startText;
    // Tells a missing --start from one given with empty text, which startText alone could not.
    bool haveStart = false;
    int sampleRate = defaultRate;
    UserBitsChoice userBits;

    CommandLine commandLine ("generate", "output file");
    commandLine.option ("--fps", [&] (const juce::String& value) { rateIndex = parseGeneratorRate (value); });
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
    commandLine.option ("--user-bits", [&] (const juce::String& value) { userBits = parseUserBits (value); });
    const auto outPath = commandLine.parse (args);

    // The optionals are dereferenced further down without another test, so fail must not return.
    if (! rateIndex)
        fail ("generate needs --fps 24|25|30|30df");
    if (! haveStart)
        fail ("generate needs --start (for example 00:00:00:00 or 2.15.12)");
    if (! seconds)
        fail ("generate needs --seconds");
    commandLine.requireFile (outPath);

    const auto start = parseStartOffset (startText);
    // 64-bit because the limits allow 86400 s * 384000 Hz = 33,177,600,000 samples. Rounding can
    // give zero: 0.00001 s at 48000 Hz is 0.48 samples.
    const auto totalSamples = (int64_t) std::llround (*seconds * sampleRate);
    const int64_t dataBytes = totalSamples * WavOutput::channels * (WavOutput::bits / 8);
    if (totalSamples < 1)
        fail ("--seconds is too short for one sample");
    // The 1024 bytes leave room for headers under the 32-bit size limit. This can reject a length
    // that --seconds accepts: 24 hours at 48000 Hz is 4,147,200,000 samples, too many at two bytes
    // each.
    if (dataBytes > (int64_t) 0xFFFFFFFFu - 1024)
        fail ("--seconds is too long: the WAV file would exceed 4 GiB");

    WavOutput output (outPath, sampleRate);

    PluginProjectAudioProcessor processor;
    // The generator starts only once the processor has its sample rate, frame rate and user bits.
    processor.setRateAndBufferSizeDetails (sampleRate, generateBlockSize);
    processor.prepareToPlay (sampleRate, generateBlockSize);
    processor.generatorRateIndex = *rateIndex;
    applyUserBits (userBits, processor);
    if (! processor.startGenerator (start.hours, start.minutes, start.seconds, start.frames))
        fail ("the LTC encoder could not be created");

    juce::AudioBuffer<float> buffer (WavOutput::channels, generateBlockSize);
    juce::MidiBuffer midi;

    for (int64_t done = 0; done < totalSamples;)
    {
        // The last block may be shorter: 48000 samples make 46 blocks of 1024 and one of 896.
        const int n = (int) std::min<int64_t> (generateBlockSize, totalSamples - done);
        buffer.setSize (WavOutput::channels, n, false, false, true);
        processor.processBlock (buffer, midi);
        output.write (buffer, n);
        done += n;
    }
    output.finish();
    return exitOk;
}
}   // namespace TachyframeCli
