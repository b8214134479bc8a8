/*
 * Turns the arguments of live into a LiveOptions, or into one refusal message. Handlers are first
 * registered on a CommandLine, storing what they get in the options or in a local. parseFiles then
 * goes through the arguments, and only after it are the options checked against each other, so
 * their order on the command line does not matter to those checks. A refusal on the way leaves as
 * BadInput and comes back as the string of the variant.
 */
#include "LiveOptions.h"

#include "CommandLine.h"

namespace TachyframeCli
{
namespace
{
constexpr int maxInput = 64;

// An option whose value names something: refused when empty.
juce::String named (const juce::String& value, const juce::String& refusal)
{
    // An empty string in LiveOptions means the option was not given, so an empty value let through
    // here, as in --connect-ltc "", would look absent to the later isEmpty and isNotEmpty checks.
    if (value.isEmpty())
        fail (refusal);
    return value;
}
}   // namespace

// The handlers capture the options and the locals by reference, so those must stay alive until
// parseFiles has returned. On a refusal the half-filled options are dropped.
std::variant<LiveOptions, std::string> parseLiveOptions (const juce::StringArray& args)
{
    LiveOptions o;
    juce::String startText;
    bool haveStart = false;
    // -1 marks the option as not given, since 0 is a real value that turns freewheeling off.
    double freewheel = -1.0;

    try
    {
        CommandLine commandLine ("live", "no file or other argument");
        // Every option once: a second --input or --alsa is a mistake, not an override.
        commandLine.refuseRepeats();
        commandLine.option ("--alsa", [&] (const juce::String& value) {
            o.alsaDevice = named (value, "--alsa needs a device name");
            o.audio = LiveOptions::Audio::alsa;
        });
        commandLine.option ("--input", [&] (const juce::String& text) {
            const auto n = parseInteger (text);
            // The digit test narrows what parseInteger may accept: "+5" is refused even if it
            // parses. 1 and 64 pass while 0 and 65 fail, so 0 stays free to mean inputs 1 and 2.
            if (! n || *n < 1 || *n > maxInput || ! text.containsOnly ("0123456789"))
                fail ("--input must be an input number from 1 to " + juce::String (maxInput));
            o.input = (int) *n;
        });
        commandLine.option ("--midi-out", [&] (const juce::String& value) { o.midiOut = named (value, "--midi-out needs a MIDI output name"); });
        commandLine.flag ("--full-frame", o.fullFrame);
        addFreewheelOption (commandLine, freewheel);
        // The index is optional because 0 is a valid one (24 fps) and could not stand for no
        // generator.
        commandLine.option ("--generate", [&] (const juce::String& value) { o.generatorRateIndex = parseGeneratorRate (value); });
        commandLine.option ("--start", [&] (const juce::String& value) {
            // The text is only kept here and parsed after the pairing check, so --start without
            // --generate is reported as such even when the time is malformed.
            startText = value;
            haveStart = true;
        });
        commandLine.option ("--connect-ltc", [&] (const juce::String& value) { o.connectLtc = named (value, "--connect-ltc needs a JACK port name"); });
        commandLine.option ("--connect-mtc", [&] (const juce::String& value) { o.connectMtc = named (value, "--connect-mtc needs a JACK port name"); });
        commandLine.option ("--follow-mtc", [&] (const juce::String& value) { o.followMtc = named (value, "--follow-mtc needs a JACK MIDI port name"); });
        bool haveUserBits = false;
        commandLine.option ("--user-bits", [&] (const juce::String& value) {
            // userBits has a default, so its value cannot show whether the option was given;
            // haveUserBits can.
            o.userBits = parseUserBits (value);
            haveUserBits = true;
        });
        commandLine.option ("--artnet", [&] (const juce::String& value) {
            const auto parsed = NetTimecode::parseArtNetTargets (value.toStdString());
            // The result holds either a problem text or the list. The text must be ruled out
            // first, because std::get throws std::bad_variant_access on the wrong alternative, and
            // the catch below takes only BadInput.
            if (const auto* problem = std::get_if<std::string> (&parsed))
                fail ("--artnet: " + juce::String (*problem));
            o.network.artNet = std::get<std::vector<NetTimecode::ArtNetTarget>> (parsed);
            o.network.artNetOn = true;
            if (o.network.artNet.empty())
                fail ("--artnet needs a target (an address, e.g. 2.255.255.255)");
        });
        commandLine.option ("--osc", [&] (const juce::String& value) {
            const auto parsed = NetTimecode::parseOscTargets (value.toStdString());
            if (const auto* problem = std::get_if<std::string> (&parsed))
                fail ("--osc: " + juce::String (*problem));
            o.network.osc = std::get<std::vector<NetTimecode::Address>> (parsed);
            if (o.network.osc.empty())
                fail ("--osc needs a target (HOST:PORT)");
        });
        commandLine.flag ("--artnet-keepalive", o.network.keepAlive);
        commandLine.flag ("--wait", o.wait);
        commandLine.flag ("--quiet", o.quiet);
        bool jack = false;
        commandLine.flag ("--jack", jack);
        // No argument has been read before this call, the first to get args. The checks below need
        // the final values, so they must stay after it.
        commandLine.parseFiles (args, 0);

        if (jack)
            o.audio = LiveOptions::Audio::jack;
        // Zero passes this test: --freewheel 0 is stored as 0.0 rather than left unset, which
        // would bring in the app's setting.
        if (freewheel >= 0.0)
            o.freewheelSeconds = freewheel;
        if (o.followMtc.isNotEmpty() && o.generatorRateIndex)
            fail ("--follow-mtc and --generate both drive the generator: choose one");
        if (haveUserBits && ! o.generatorRateIndex && o.followMtc.isEmpty())
            fail ("--user-bits needs --generate FPS or --follow-mtc PORT");
        // Both or neither: the test is true when just one of the two was given, and haveStart then
        // tells which. With --start alone, has_value() is false and haveStart true, so the message
        // asks for --generate.
        if (o.generatorRateIndex.has_value() != haveStart)
            fail (haveStart ? "--start needs --generate FPS" : "--generate needs --start (for example 01:00:00:00)");
        if (haveStart)
        {
            const auto start = parseStartOffset (startText);
            o.startHours = start.hours;
            o.startMinutes = start.minutes;
            o.startSeconds = start.seconds;
            o.startFrames = start.frames;
        }
        // This has to come before followMtc switches audio to jack just below; the other way
        // round, --alsa with --follow-mtc would lose its ALSA device without a message.
        if (o.audio == LiveOptions::Audio::alsa && (o.connectLtc.isNotEmpty() || o.connectMtc.isNotEmpty() || o.followMtc.isNotEmpty()))
            fail ("--connect-ltc, --connect-mtc and --follow-mtc need JACK, not --alsa");
        // Following needs a JACK MIDI port, so the automatic choice, which could fall back to
        // ALSA, is ruled out. --connect-ltc and --connect-mtc leave it automatic.
        if (o.followMtc.isNotEmpty())
            o.audio = LiveOptions::Audio::jack;
        if (o.network.keepAlive && ! o.network.artNetOn)
            fail ("--artnet-keepalive needs --artnet TARGET");
        if (o.wait && o.connectLtc.isEmpty() && o.connectMtc.isEmpty() && o.followMtc.isEmpty())
            fail ("--wait waits for the ports of --connect-ltc, --connect-mtc and --follow-mtc, and none is given");
    }
    catch (const BadInput& refused)
    {
        return refused.message;
    }
    return o;
}

// The text is one string literal, valid for the life of the program and not to be freed. It
// repeats by hand rules that parseLiveOptions enforces, such as --start going with --generate, so
// a change there needs the same change here.
const char* liveUsage()
{
    return "  tachyframe-cli live [--jack | --alsa DEVICE] [--input N] [--midi-out NAME] [--full-frame]\n"
           "                      [--freewheel S] [--generate FPS --start TC [--user-bits HEX|date]]\n"
           "                      [--connect-ltc PORT] [--connect-mtc PORT] [--follow-mtc PORT]\n"
           "                      [--wait] [--quiet]\n"
           "                      [--artnet TARGET[,TARGET...] [--artnet-keepalive]] [--osc HOST:PORT[,...]]\n"
           "      Decode LTC from the audio input and send MIDI Time Code until stopped (Ctrl+C or\n"
           "      SIGTERM), without a window. On JACK (the default when a server runs) it is the\n"
           "      client \"Tachyframe\" (ports in_1, in_2, out_1, out_2) with the MTC on\n"
           "      \"Tachyframe MTC:mtc_out\"; else it runs on the ALSA device named with --alsa.\n"
           "      Of the app's settings it takes the freewheel time only, when they exist; the\n"
           "      options override it. The generator runs free from its own options, whatever the\n"
           "      app last generated.\n"
           "      --input N          the input carrying the LTC (default: inputs 1 and 2 summed)\n"
           "      --midi-out NAME    also send the MTC to this MIDI output\n"
           "      --full-frame       full-frame MTC messages instead of quarter frames\n"
           "      --freewheel S      run MTC on for S seconds when the code stops (0 to 10, 0 = off)\n"
           "      --generate FPS --start TC   also generate LTC (24, 25, 30, 30df) on outputs 1 and 2\n"
           "      --user-bits HEX|date        the generated frames' user bits (default 0)\n"
           "      --follow-mtc PORT  connect this JACK MIDI port to \"Tachyframe MTC:mtc_in\" and write LTC\n"
           "                         on outputs 1 and 2 that follows its MIDI Time Code (time, rate,\n"
           "                         speed, direction; parked on a full message or a stop)\n"
           "      --connect-ltc PORT, --connect-mtc PORT   JACK connections to make at start\n"
           "      --wait             wait for a port to connect that is not there yet, instead of\n"
           "                         exiting (each is connected as soon as it appears)\n"
           "      --quiet            one line per state change instead of a live status line\n"
           "      --artnet TARGETS   also send Art-Net timecode (UDP port 6454), one packet as each\n"
           "                         frame begins, on the MTC's clock. A target is an IPv4 address\n"
           "                         (unicast or broadcast, e.g. 2.255.255.255) with optional\n"
           "                         :PORT, @STREAM (0..255) and +FRAMES or -FRAMES (an offset);\n"
           "                         23.976 fps code goes as 24 and 29.97 non-drop as 30\n"
           "      --artnet-keepalive with no code, send the last time once a second (default: nothing)\n"
           "      --osc TARGETS      also send OSC /tachyframe/timecode (time text, rate, speed,\n"
           "                         state) to each HOST:PORT at each frame and state change\n"
           "      Exit status: 0 stopped by a signal; 1 a fault of its own (the generator could not\n"
           "      start, or the device did not stop within a second and it ended without it; a\n"
           "      second signal ends it at once, with 1 too); 2 arguments that can never work;\n"
           "      3 no JACK server, or the server went away; 4 a device or port missing now (the\n"
           "      ALSA device, the MIDI output, an input the device lacks, a port to connect);\n"
           "      5 the JACK client names taken (the app or another live runs). 3 and 4 are worth\n"
           "      a restart once the server or the device is back; 2 and 5 are not.\n";
}
}   // namespace TachyframeCli
