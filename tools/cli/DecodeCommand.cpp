// tachyframe-cli decode: every frame the processor handles, and with --mtc every MIDI
// Time Code message, one line each in sample order.

#include "CliSupport.h"
#include "net_out/ArtNetTimecode.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>
#include <limits>

namespace TachyframeCli
{
namespace
{
struct PendingLine
{
    int64_t sample;
    std::string text;
};

// Collects output lines and prints them in sample order, lines of one sample in the order
// they came. Lines are held back until no later block can produce an earlier one (the
// decoder reports a frame shortly after it ended), so memory stays bounded on long files.
class OrderedPrinter
{
public:
    explicit OrderedPrinter (std::ostream& o) : out (o) {}

    void add (int64_t sample, std::string text)
    {
        // Lines nearly always come in order: the search starts from the back.
        auto at = pending.end();
        while (at != pending.begin() && std::prev (at)->sample > sample)
            --at;
        pending.insert (at, { sample, std::move (text) });
    }

    void flushBefore (int64_t sample)
    {
        while (! pending.empty() && pending.front().sample < sample)
        {
            out << pending.front().text << '\n';
            pending.pop_front();
        }
    }

    void flushAll() { flushBefore (std::numeric_limits<int64_t>::max()); }

private:
    std::ostream& out;
    std::deque<PendingLine> pending;
};

// Copies text to p (the caller's buffer has room); returns the end.
char* put (char* p, const char* text)
{
    while (*text != 0)
        *p++ = *text++;
    return p;
}

// Timecode::toString's "HH:MM:SS:FF" (every field of a handled frame has two digits).
char* putTime (char* p, const Timecode& t)
{
    if (std::min ({ t.hours, t.minutes, t.seconds, t.frames }) < 0 || std::max ({ t.hours, t.minutes, t.seconds, t.frames }) > 99)
        return put (p, t.toString().c_str());
    for (const int field : { t.hours, t.minutes, t.seconds, t.frames })
    {
        *p++ = (char) ('0' + field / 10);
        *p++ = (char) ('0' + field % 10);
        *p++ = ':';
    }
    return p - 1;
}

class FramePrinter : public PluginProjectAudioProcessor::FrameObserver
{
public:
    FramePrinter (OrderedPrinter& p, bool withUserBits) : printer (p), userBits (withUserBits) {}

    void frameHandled (const PluginProjectAudioProcessor::HandledFrame& f) override
    {
        // "frame %lld %s fps=%d rate=%d level=%.1f[ ub=...][ suspect]", without printf's cost on an hour of frames
        // (to_chars rounds exactly as printf does).
        char line[160];
        char* const end = line + sizeof (line);
        char* p = put (line, "frame ");
        p = std::to_chars (p, end, (long long) f.endSample).ptr;
        p = putTime (put (p, " "), f.time);
        p = std::to_chars (put (p, " fps="), end, f.detectedFps).ptr;
        p = std::to_chars (put (p, " rate="), end, f.mtcRateCode).ptr;
        p = std::to_chars (put (p, " level="), end, f.level, std::chars_format::fixed, 1).ptr;
        if (userBits)
        {
            p = put (p, " ub=");
            for (int shift = 28; shift >= 0; shift -= 4)
                *p++ = "0123456789ABCDEF"[(f.userBits >> shift) & 0xfu];
        }
        // The reader was unsure of the frame: it is shown, but no time is taken from it.
        if (f.suspect)
            p = put (p, " suspect");
        printer.add (f.endSample, std::string (line, p));
    }

private:
    OrderedPrinter& printer;
    bool userBits;
};

// --artnet-dump: the ArtTimeCode packet (stream 0, no offset) each marked frame would
// send, at the sample its packet falls due at.
class ArtNetPrinter : public PluginProjectAudioProcessor::FrameMarkObserver
{
public:
    explicit ArtNetPrinter (OrderedPrinter& p) : printer (p) {}

    void frameMarked (int64_t due, const MtcScheduler::FrameStart& frame) noexcept override
    {
        NetTimecode::ArtTimeCodePacket packet {};
        NetTimecode::encodeArtTimeCode (packet, frame.time, frame.fps, 0);
        char text[32];
        std::snprintf (text, sizeof (text), " type=%d speed=%.3f", (int) packet[18], frame.speed);
        std::string line = "artnet " + std::to_string (due) + " " + frame.time.toSmpteString() + text;
        char hex[4];
        for (const auto byte : packet)
        {
            std::snprintf (hex, sizeof (hex), " %02X", (unsigned) byte);
            line += hex;
        }
        printer.add (due, std::move (line));
    }
    void blockMarked (int64_t, int, PluginProjectAudioProcessor::MtcState) noexcept override {}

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
}   // namespace

int decodeCommand (const juce::StringArray& args, std::ostream& out)
{
    int blockSize = defaultBlockSize;
    double freewheel = PluginProjectAudioProcessor::defaultFreewheelSeconds;
    bool printMtc = false, fullFrame = false, printUserBits = false, printArtNet = false;

    CommandLine commandLine ("decode", "input file");
    addBlockSizeOption (commandLine, blockSize);
    addFreewheelOption (commandLine, freewheel);
    commandLine.flag ("--mtc", printMtc);
    commandLine.flag ("--full-frame", fullFrame);
    commandLine.flag ("--user-bits", printUserBits);
    commandLine.flag ("--artnet-dump", printArtNet);
    const auto path = commandLine.parse (args);
    commandLine.requireFile (path);

    Recording recording (path);

    PluginProjectAudioProcessor processor;
    processor.setConditionedReading (true);
    OrderedPrinter printer (out);
    FramePrinter framePrinter (printer, printUserBits);
    processor.setFrameObserver (&framePrinter);
    ArtNetPrinter artNetPrinter (printer);
    if (printArtNet)
        processor.setFrameMarkObserver (&artNetPrinter);
    processor.sendFullFrameMtc = fullFrame;
    processor.setFreewheelSeconds (freewheel);

    const auto holdBack = (int64_t) recording.sampleRate();
    processRecording (recording, processor, blockSize, [&] (int64_t start, int, const juce::MidiBuffer& midi, const juce::AudioBuffer<float>&) {
        if (printMtc)
            for (const auto metadata : midi)
                printer.add (start + metadata.samplePosition,
                             formatMidi (start + metadata.samplePosition, metadata.getMessage()));
        printer.flushBefore (start - holdBack);
    });

    printer.flushAll();
    processor.setFrameObserver (nullptr);
    processor.setFrameMarkObserver (nullptr);
    out.flush();
    if (! out)
        fail ("cannot write the output");
    return exitOk;
}
}   // namespace TachyframeCli
