/*
 * Turns the arguments of the live command into a LiveOptions, or into one message that says why
 * they are refused. parseLiveOptions() walks the arguments once; a mistake calls refuse(), whose
 * exception ends the walk wherever it stands and becomes the returned string at the end of the
 * same function. Checks that involve two options wait until the walk is over, so the options may
 * come in any order.
 */
#include "LiveOptions.h"

#include "PluginProcessor.h"
#include "Timecode.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

namespace TachyframeCli
{
namespace
{
constexpr int maxInput = 64;

// Thrown by refuse() and caught in parseLiveOptions(), so callers get a returned string and do not
// see this exception.
struct Refused
{
    std::string message;
};

[[noreturn]] void refuse (const juce::String& message)
{
    throw Refused { message.toStdString() };
}

// Accepts the text only if the whole of it is one finite number. strtod by itself would skip
// leading blanks and take "inf" or "nan", so the first character is checked beforehand; "5s" fails
// because end stops at the s, and "1e999" because errno reports the overflow.
std::optional<double> readNumber (const juce::String& text)
{
    const std::string s = text.toStdString();
    if (s.empty() || ! (std::isdigit ((unsigned char) s[0]) || s[0] == '.' || s[0] == '-' || s[0] == '+'))
        return std::nullopt;
    // strtod sets errno on a range error but does not clear it on success, so an old value has to
    // go first.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (s.c_str(), &end);
    if (errno != 0 || end == s.c_str() || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;
    return value;
}
}   // namespace

std::variant<LiveOptions, std::string> parseLiveOptions (const juce::StringArray& args)
{
    LiveOptions o;
    juce::String startText;
    bool haveStart = false;
    std::set<juce::String> seen;

    try
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto arg = args[i];
            if (! arg.startsWith ("--"))
                refuse ("live takes no file or other argument: " + arg.quoted());
            // Every option once: a second --input or --alsa is a mistake, not an override.
            if (! seen.insert (arg).second)
                refuse (arg + " is given twice");

            // Takes the following argument as the value and moves i past it, so the loop does not
            // read it as an option. It is taken whatever it looks like: in "--midi-out --quiet"
            // the name is "--quiet".
            const auto value = [&]() -> juce::String {
                if (i + 1 >= args.size())
                    refuse (arg + " needs a value");
                return args[++i];
            };

            if (arg == "--jack")
                o.audio = LiveOptions::Audio::jack;
            else if (arg == "--alsa")
            {
                o.alsaDevice = value();
                if (o.alsaDevice.isEmpty())
                    refuse ("--alsa needs a device name");
                o.audio = LiveOptions::Audio::alsa;
            }
            else if (arg == "--input")
            {
                const auto text = value();
                const auto n = readNumber (text);
                // The digits-only test turns away forms readNumber() takes, such as "+3", "2.0" or
                // "1e1"; the number itself then has to lie between 1 and 64.
                if (! n || *n != std::floor (*n) || *n < 1 || *n > maxInput || ! text.containsOnly ("0123456789"))
                    refuse ("--input must be an input number from 1 to " + juce::String (maxInput));
                o.input = (int) *n;
            }
            else if (arg == "--midi-out")
            {
                o.midiOut = value();
                if (o.midiOut.isEmpty())
                    refuse ("--midi-out needs a MIDI output name");
            }
            else if (arg == "--full-frame")
                o.fullFrame = true;
            else if (arg == "--freewheel")
            {
                const auto n = readNumber (value());
                if (! n || *n < 0.0 || *n > PluginProjectAudioProcessor::maxFreewheelSeconds)
                    refuse ("--freewheel must be a number of seconds from 0 to "
                            + juce::String ((int) PluginProjectAudioProcessor::maxFreewheelSeconds) + " (0 = off)");
                o.freewheelSeconds = *n;
            }
            else if (arg == "--generate")
            {
                const auto text = value();
                const juce::StringArray names { "24", "25", "30", "30df" };
                if (! names.contains (text))
                    refuse ("unknown frame rate " + text.quoted() + " (use 24, 25, 30 or 30df)");
                // The position in the list is the rate index LiveOptions documents: "30df" gives
                // 3.
                o.generatorRateIndex = names.indexOf (text);
            }
            else if (arg == "--start")
            {
                startText = value();
                // A flag of its own, because an empty --start value still counts as given and is
                // then refused as a timecode rather than as missing.
                haveStart = true;
            }
            else if (arg == "--connect-ltc")
            {
                o.connectLtc = value();
                if (o.connectLtc.isEmpty())
                    refuse ("--connect-ltc needs a JACK port name");
            }
            else if (arg == "--connect-mtc")
            {
                o.connectMtc = value();
                if (o.connectMtc.isEmpty())
                    refuse ("--connect-mtc needs a JACK port name");
            }
            else if (arg == "--quiet")
                o.quiet = true;
            else
                refuse ("unknown option " + arg.quoted() + " for live (see --help)");
        }

        // The two options come as a pair: they are refused when exactly one is present, and the
        // message names the missing one.
        if (o.generatorRateIndex.has_value() != haveStart)
            refuse (haveStart ? "--start needs --generate FPS" : "--generate needs --start (for example 01:00:00:00)");
        if (haveStart)
        {
            // Read as the front panel's field reads it.
            if (startText.isEmpty() || startText.length() > 11 || ! startText.containsOnly ("0123456789:."))
                refuse ("--start " + startText.quoted() + " is not a timecode (digits, ':' and '.', at most 11 characters)");
            const auto start = Timecode::fromTypedText (startText);
            o.startHours = start.hours;
            o.startMinutes = start.minutes;
            o.startSeconds = start.seconds;
            o.startFrames = start.frames;
        }
        // Looked at only now, since --alsa may follow the connect options. With automatic audio
        // the connections are let through, as the choice of device is not made here.
        if (o.audio == LiveOptions::Audio::alsa && (o.connectLtc.isNotEmpty() || o.connectMtc.isNotEmpty()))
            refuse ("--connect-ltc and --connect-mtc need JACK, not --alsa");
    }
    catch (const Refused& r)
    {
        return r.message;
    }
    return o;
}

const char* liveUsage()
{
    // The upper freewheel limit is written out in this text, while the parser takes it from
    // maxFreewheelSeconds; the two have to be changed together.
    return "  tachyframe-cli live [--jack | --alsa DEVICE] [--input N] [--midi-out NAME] [--full-frame]\n"
           "                      [--freewheel S] [--generate FPS --start TC] [--connect-ltc PORT]\n"
           "                      [--connect-mtc PORT] [--quiet]\n"
           "      Decode LTC from the audio input and send MIDI Time Code until stopped (Ctrl+C or\n"
           "      SIGTERM), without a window. On JACK (the default when a server runs) it is the\n"
           "      client \"Tachyframe\" (ports in_1, in_2, out_1, out_2) with the MTC on\n"
           "      \"Tachyframe MTC:mtc_out\"; else it runs on the ALSA device named with --alsa.\n"
           "      Freewheel comes from the app's settings when they exist; options override them.\n"
           "      --input N          the input carrying the LTC (default: inputs 1 and 2 summed)\n"
           "      --midi-out NAME    also send the MTC to this MIDI output\n"
           "      --full-frame       full-frame MTC messages instead of quarter frames\n"
           "      --freewheel S      run MTC on for S seconds when the code stops (0 to 10, 0 = off)\n"
           "      --generate FPS --start TC   also generate LTC (24, 25, 30, 30df) on outputs 1 and 2\n"
           "      --connect-ltc PORT, --connect-mtc PORT   JACK connections to make at start\n"
           "      --quiet            one line per state change instead of a live status line\n"
           "      Exit status: 0 stopped by a signal, 1 no audio device, 2 bad arguments or the\n"
           "      JACK client name taken, 3 no JACK server or the server went away.\n";
}
}   // namespace TachyframeCli
