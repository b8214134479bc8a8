#include "CliCommands.h"

#include "LtcCheck.h"
#include "LtcPlot.h"
#include "PluginProcessor.h"
#include "Timecode.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace TachyframeCli
{
namespace
{
constexpr int defaultBlockSize = 512;
constexpr int maxBlockSize = 1 << 20;
constexpr int defaultRate = 48000;
constexpr int minRate = 8000;
constexpr int maxRate = 384000;
constexpr double maxSeconds = 24.0 * 3600.0;
constexpr int outputChannels = 2;
constexpr int outputBits = 24;
constexpr int generateBlockSize = 1024;

// Thrown for any input the tool refuses; carries the one line it prints.
struct BadInput
{
    std::string message;
};

[[noreturn]] void fail (const juce::String& message)
{
    throw BadInput { message.toStdString() };
}

std::optional<long long> parseInteger (const juce::String& text)
{
    const std::string s = text.toStdString();
    if (s.empty() || ! (std::isdigit ((unsigned char) s[0]) || s[0] == '-' || s[0] == '+'))
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll (s.c_str(), &end, 10);
    if (errno != 0 || end == s.c_str() || *end != '\0')
        return std::nullopt;
    return value;
}

std::optional<double> parseNumber (const juce::String& text)
{
    const std::string s = text.toStdString();
    if (s.empty() || ! (std::isdigit ((unsigned char) s[0]) || s[0] == '-' || s[0] == '+' || s[0] == '.'))
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (s.c_str(), &end);
    if (errno != 0 || end == s.c_str() || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// Walks the arguments of one command: options with values, flags and positional arguments.
class ArgReader
{
public:
    explicit ArgReader (const juce::StringArray& a) : args (a) {}

    bool atEnd() const { return index >= args.size(); }
    juce::String next() { return args[index++]; }

    juce::String valueFor (const juce::String& option)
    {
        if (atEnd())
            fail (option + " needs a value");
        return next();
    }

private:
    const juce::StringArray& args;
    int index = 0;
};

juce::File resolvePath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

//==============================================================================
// Opens a recording for reading, or refuses it with the reason.
std::unique_ptr<juce::AudioFormatReader> openAudio (const juce::String& path)
{
    const auto file = resolvePath (path);
    if (! file.existsAsFile())
        fail ("cannot read " + path.quoted() + ": no such file");
    if (! file.hasReadAccess())
        fail ("cannot read " + path.quoted() + ": permission denied");

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> audio (formats.createReaderFor (file));
    if (audio == nullptr)
        fail (path.quoted() + " is not a WAV or AIFF audio file");
    if (audio->numChannels == 0)
        fail (path.quoted() + " has no audio channels");
    if (! (audio->sampleRate >= 1000.0 && audio->sampleRate <= 1000000.0))
        fail (path.quoted() + " has an unusable sample rate");
    if (audio->lengthInSamples < 0)
        fail (path.quoted() + " has an unusable length");
    return audio;
}

int parseBlockSize (const juce::String& text)
{
    const auto value = parseInteger (text);
    if (! value || *value < 1 || *value > maxBlockSize)
        fail ("--block-size must be a whole number from 1 to " + juce::String (maxBlockSize));
    return (int) *value;
}

//==============================================================================
struct PendingLine
{
    int64_t sample;
    uint64_t order;
    std::string text;
};

// Collects output lines and prints them in sample order. Lines are held back until no
// later block can produce an earlier one (the decoder reports a frame shortly after it
// ended), so memory stays bounded on long files.
class OrderedPrinter
{
public:
    explicit OrderedPrinter (std::ostream& o) : out (o) {}

    void add (int64_t sample, std::string text)
    {
        pending.push_back ({ sample, counter++, std::move (text) });
    }

    void flushBefore (int64_t sample)
    {
        std::stable_sort (pending.begin(), pending.end(), [] (const PendingLine& a, const PendingLine& b)
                          { return a.sample != b.sample ? a.sample < b.sample : a.order < b.order; });
        size_t count = 0;
        while (count < pending.size() && pending[count].sample < sample)
            out << pending[count++].text << '\n';
        pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) count);
    }

    void flushAll() { flushBefore (std::numeric_limits<int64_t>::max()); }

private:
    std::ostream& out;
    std::vector<PendingLine> pending;
    uint64_t counter = 0;
};

class FramePrinter : public PluginProjectAudioProcessor::FrameObserver
{
public:
    explicit FramePrinter (OrderedPrinter& p) : printer (p) {}

    void frameHandled (const PluginProjectAudioProcessor::HandledFrame& f) override
    {
        char line[160];
        std::snprintf (line, sizeof (line), "frame %lld %s fps=%d rate=%d level=%.1f",
                       (long long) f.endSample, f.time.toString().c_str(),
                       f.detectedFps, f.mtcRateCode, f.level);
        printer.add (f.endSample, line);
    }

private:
    OrderedPrinter& printer;
};

std::string formatMidi (int64_t sample, const juce::MidiMessage& m)
{
    std::string line = "mtc " + std::to_string (sample);
    const auto* data = m.getRawData();
    char hex[4];
    for (int i = 0; i < m.getRawDataSize(); ++i)
    {
        std::snprintf (hex, sizeof (hex), " %02X", (unsigned) data[i]);
        line += hex;
    }
    return line;
}

//==============================================================================
int decode (const juce::StringArray& args, std::ostream& out)
{
    ArgReader reader (args);
    int blockSize = defaultBlockSize;
    double freewheel = PluginProjectAudioProcessor::defaultFreewheelSeconds;
    bool printMtc = false, fullFrame = false;
    juce::String path;

    while (! reader.atEnd())
    {
        const auto arg = reader.next();
        if (arg == "--block-size")
        {
            const auto value = parseInteger (reader.valueFor (arg));
            if (! value || *value < 1 || *value > maxBlockSize)
                fail ("--block-size must be a whole number from 1 to " + juce::String (maxBlockSize));
            blockSize = (int) *value;
        }
        else if (arg == "--freewheel")
        {
            const auto value = parseNumber (reader.valueFor (arg));
            if (! value || *value < 0.0 || *value > PluginProjectAudioProcessor::maxFreewheelSeconds)
                fail ("--freewheel must be a number of seconds from 0 to " + juce::String ((int) PluginProjectAudioProcessor::maxFreewheelSeconds));
            freewheel = *value;
        }
        else if (arg == "--mtc")
            printMtc = true;
        else if (arg == "--full-frame")
            fullFrame = true;
        else if (arg.startsWith ("-") && arg.length() > 1)
            fail ("unknown option " + arg.quoted() + " for decode");
        else if (path.isEmpty())
            path = arg;
        else
            fail ("decode takes one input file");
    }

    if (path.isEmpty())
        fail ("decode needs an input file");

    const auto audio = openAudio (path);

    PluginProjectAudioProcessor processor;
    OrderedPrinter printer (out);
    FramePrinter framePrinter (printer);

    processor.setFrameObserver (&framePrinter);
    processor.sendFullFrameMtc = fullFrame;
    processor.setFreewheelSeconds (freewheel);
    processor.setRateAndBufferSizeDetails (audio->sampleRate, blockSize);
    processor.prepareToPlay (audio->sampleRate, blockSize);

    const int fileChannels = (int) std::min<unsigned int> (2, audio->numChannels);
    juce::AudioBuffer<float> buffer (outputChannels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    const int64_t length = audio->lengthInSamples;
    const auto holdBack = (int64_t) audio->sampleRate;

    for (int64_t start = 0; start < length; start += blockSize)
    {
        const int n = (int) std::min<int64_t> (blockSize, length - start);
        buffer.setSize (outputChannels, n, false, false, true);
        buffer.clear();

        float* const channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
        if (! audio->read (channels, fileChannels, start, n))
            fail ("cannot read " + path.quoted() + ": the file ends early or is damaged");

        processor.processBlock (buffer, midi);
        processor.renewStalledDecoder();

        if (printMtc)
            for (const auto metadata : midi)
                printer.add (start + metadata.samplePosition, formatMidi (start + metadata.samplePosition, metadata.getMessage()));

        printer.flushBefore (start - holdBack);
    }

    printer.flushAll();
    processor.setFrameObserver (nullptr);
    out.flush();
    if (! out)
        fail ("cannot write the output");
    return exitOk;
}

//==============================================================================
int generate (const juce::StringArray& args)
{
    ArgReader reader (args);
    std::optional<int> rateIndex;
    std::optional<double> seconds;
    juce::String startText, outPath;
    bool haveStart = false;
    int sampleRate = defaultRate;

    while (! reader.atEnd())
    {
        const auto arg = reader.next();
        if (arg == "--fps")
        {
            const auto value = reader.valueFor (arg);
            const juce::StringArray names { "24", "25", "30", "30df" };
            if (! names.contains (value))
                fail ("unknown frame rate " + value.quoted() + " (use 24, 25, 30 or 30df)");
            rateIndex = names.indexOf (value);
        }
        else if (arg == "--start")
        {
            startText = reader.valueFor (arg);
            haveStart = true;
        }
        else if (arg == "--seconds")
        {
            seconds = parseNumber (reader.valueFor (arg));
            if (! seconds || *seconds <= 0.0 || *seconds > maxSeconds)
                fail ("--seconds must be a number above 0 and at most " + juce::String ((int) maxSeconds));
        }
        else if (arg == "--rate")
        {
            const auto value = parseInteger (reader.valueFor (arg));
            if (! value || *value < minRate || *value > maxRate)
                fail ("--rate must be a whole number of samples per second from "
                      + juce::String (minRate) + " to " + juce::String (maxRate));
            sampleRate = (int) *value;
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
            fail ("unknown option " + arg.quoted() + " for generate");
        else if (outPath.isEmpty())
            outPath = arg;
        else
            fail ("generate takes one output file");
    }

    if (! rateIndex)
        fail ("generate needs --fps 24|25|30|30df");
    if (! haveStart)
        fail ("generate needs --start (for example 00:00:00:00 or 2.15.12)");
    if (! seconds)
        fail ("generate needs --seconds");
    if (outPath.isEmpty())
        fail ("generate needs an output file");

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
        writer.reset (wav.createWriterFor (stream.get(), (double) sampleRate, (unsigned int) outputChannels,
                                           outputBits, {}, 0));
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

//==============================================================================
// Hands the processor's frames to the analyser, with the user bits and the start that a
// second decoder read from the same signal (the processor's frame record carries neither). The
// two decoders see the same samples at the same positions, so a frame is matched by
// the sample it ended on.
class CheckObserver : public PluginProjectAudioProcessor::FrameObserver
{
public:
    explicit CheckObserver (LtcCheck::Analyser& a) : analyser (a) {}

    void frameHandled (const PluginProjectAudioProcessor::HandledFrame& f) override
    {
        LtcCheck::Frame frame;
        frame.endSample = f.endSample;
        frame.time = f.time;
        frame.reverse = f.reverse;
        frame.level = f.level;
        for (const auto& u : userBits)
            if (u.end == f.endSample)
            {
                frame.userBits = u.bits;
                frame.startSample = u.start;
            }
        analyser.add (frame);
    }

    // Reads the block the processor is about to see; keeps the last second of frames.
    void feed (const float* mono, int n, int64_t start, double sampleRate)
    {
        if (decoder == nullptr)
            decoder = ltc_decoder_create ((int) (sampleRate / 25.0), sideQueue);
        if (decoder == nullptr)
            return;
        // In pieces, so a long block never completes more frames than the queue holds.
        for (int done = 0; done < n; done += sidePiece)
        {
            const int count = std::min (sidePiece, n - done);
            ltc_decoder_write_float (decoder, const_cast<float*> (mono + done), (size_t) count, (ltc_off_t) (start + done));
            drain();
        }
        const auto keepFrom = start - (int64_t) sampleRate;
        while (! userBits.empty() && userBits.front().end < keepFrom)
            userBits.pop_front();
    }

    ~CheckObserver() override
    {
        if (decoder != nullptr)
            ltc_decoder_free (decoder);
    }

private:
    static constexpr int sideQueue = 64;
    static constexpr int sidePiece = 4096;   // a few frames at most, far below the queue's length

    void drain()
    {
        LTCFrameExt frame;
        while (ltc_decoder_read (decoder, &frame) != 0)
        {
            const auto& l = frame.ltc;
            const uint32_t bits = (uint32_t) l.user1 | (uint32_t) l.user2 << 4 | (uint32_t) l.user3 << 8
                                  | (uint32_t) l.user4 << 12 | (uint32_t) l.user5 << 16 | (uint32_t) l.user6 << 20
                                  | (uint32_t) l.user7 << 24 | (uint32_t) l.user8 << 28;
            userBits.push_back ({ std::min (frame.off_start, frame.off_end), std::max (frame.off_start, frame.off_end), bits });
        }
    }

    LtcCheck::Analyser& analyser;
    LTCDecoder* decoder = nullptr;
    struct Read
    {
        int64_t start, end;
        uint32_t bits;
    };
    std::deque<Read> userBits;
};

int check (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress)
{
    ArgReader reader (args);
    int blockSize = defaultBlockSize;
    bool json = false;
    juce::String path, plotPath;

    while (! reader.atEnd())
    {
        const auto arg = reader.next();
        if (arg == "--block-size")
            blockSize = parseBlockSize (reader.valueFor (arg));
        else if (arg == "--json")
            json = true;
        else if (arg == "--plot")
        {
            plotPath = reader.valueFor (arg);
            if (plotPath.isEmpty())
                fail ("--plot needs a file name");
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
            fail ("unknown option " + arg.quoted() + " for check");
        else if (path.isEmpty())
            path = arg;
        else
            fail ("check takes one input file");
    }

    if (path.isEmpty())
        fail ("check needs an input file");

    juce::File plotFile;
    if (plotPath.isNotEmpty())
    {
        plotFile = resolvePath (plotPath);
        if (plotFile.isDirectory())
            fail ("cannot write " + plotPath.quoted() + ": it is a directory");
        if (! plotFile.getParentDirectory().isDirectory())
            fail ("cannot write " + plotPath.quoted() + ": no such directory");
    }

    const auto audio = openAudio (path);
    const double sampleRate = audio->sampleRate;
    const int64_t length = audio->lengthInSamples;

    LtcCheck::Analyser analyser (sampleRate, length);
    CheckObserver observer (analyser);

    PluginProjectAudioProcessor processor;
    processor.setFrameObserver (&observer);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const int fileChannels = (int) std::min<unsigned int> (2, audio->numChannels);
    juce::AudioBuffer<float> buffer (outputChannels, blockSize);
    std::vector<float> mono ((size_t) blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    int lastPercent = -1;
    for (int64_t start = 0; start < length; start += blockSize)
    {
        const int n = (int) std::min<int64_t> (blockSize, length - start);
        buffer.setSize (outputChannels, n, false, false, true);
        buffer.clear();

        float* const channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
        if (! audio->read (channels, fileChannels, start, n))
            fail ("cannot read " + path.quoted() + ": the file ends early or is damaged");

        // The processor's own mix: the two channels summed, limited to full scale.
        for (int i = 0; i < n; ++i)
            mono[(size_t) i] = juce::jlimit (-1.0f, 1.0f, channels[0][i] + channels[1][i]);
        observer.feed (mono.data(), n, start, sampleRate);

        processor.processBlock (buffer, midi);
        processor.renewStalledDecoder();

        if (showProgress)
        {
            const int percent = (int) ((start + n) * 100 / std::max<int64_t> (1, length));
            if (percent != lastPercent)
            {
                err << "\rchecking " << percent << " %" << std::flush;
                lastPercent = percent;
            }
        }
    }
    if (showProgress)
        err << "\r              \r" << std::flush;

    processor.setFrameObserver (nullptr);
    const auto report = analyser.finish();

    if (plotFile != juce::File())
    {
        const auto image = LtcPlot::draw (report, resolvePath (path).getFileName());
        if (! LtcPlot::writePng (image, plotFile))
            fail ("cannot write " + plotPath.quoted());
    }

    out << (json ? LtcCheck::jsonText (report) : LtcCheck::summaryText (report, path.toStdString()));
    out.flush();
    if (! out)
        fail ("cannot write the output");
    return exitOk;
}
} // namespace

const char* usage()
{
    return "usage:\n"
           "  tachyframe-cli decode [--block-size N] [--mtc] [--full-frame] [--freewheel S] FILE\n"
           "      Decode the LTC in a WAV or AIFF file (channels 1 and 2 summed) and print\n"
           "      one line per frame: frame <sample> <HH:MM:SS:FF> fps=<n> rate=<code> level=<dBFS>.\n"
           "      --block-size N  process N samples at a time (default 512)\n"
           "      --mtc           also print every MIDI Time Code message: mtc <sample> <hex bytes>\n"
           "      --full-frame    send full-frame MTC messages instead of quarter frames\n"
           "      --freewheel S   when the code stops, run quarter frames on for S seconds\n"
           "                      (0 to 10, 0 = off; default 1)\n"
           "  tachyframe-cli generate --fps 24|25|30|30df --start TC --seconds S [--rate SR] OUT.wav\n"
           "      Write S seconds of LTC starting at TC (e.g. 01:00:00:00 or 2.15.12) as a\n"
           "      stereo 24-bit WAV file at SR samples per second (default 48000).\n"
           "  tachyframe-cli check [--json] [--plot OUT.png] [--block-size N] FILE\n"
           "      Report the quality of the LTC in a WAV or AIFF file: rate (code count, drop-frame\n"
           "      flag, rate measured from the sample clock), speed, level, user bits, dropouts and\n"
           "      breaks in the code (jump, backward, repeat, drop-frame numbering).\n"
           "      --json          print one JSON object instead of the summary\n"
           "      --plot OUT.png  also draw the level, dropouts, breaks and speed over time\n"
           "      --block-size N  process N samples at a time (default 512)\n"
           "  tachyframe-cli live [options]\n"
           "      Convert LTC arriving on the audio input to MIDI Time Code until stopped, without\n"
           "      a window (JACK or ALSA); see tachyframe-cli live --help.\n"
           "  tachyframe-cli --help\n";
}

int run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    try
    {
        if (args.isEmpty())
        {
            err << usage();
            return exitBadInput;
        }

        const auto command = args[0];
        juce::StringArray rest (args);
        rest.remove (0);

        if (command == "--help" || command == "-h" || command == "help")
        {
            out << usage();
            return exitOk;
        }
        if (command == "decode")
            return decode (rest, out);
        if (command == "generate")
            return generate (rest);
        if (command == "check")
            return check (rest, out, err, &err == &std::cerr && isatty (STDERR_FILENO) == 1);

        fail ("unknown command " + command.quoted() + " (use decode, generate, check or --help)");
    }
    catch (const BadInput& e)
    {
        err << "tachyframe-cli: " << e.message << '\n';
        return exitBadInput;
    }
}
} // namespace TachyframeCli
