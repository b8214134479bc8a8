/*
 * Holds the help text and sends a command line to the function that carries it out. run takes the
 * first argument as the command's name and passes on the rest, so each command parses only its own
 * options. Commands return an exit status when they succeed and throw BadInput when they refuse;
 * run turns that exception into one line on err and a status of 2.
 */
#include "CliCommands.h"

#include "CliSupport.h"

#include <unistd.h>

#include <iostream>

namespace TachyframeCli
{
const char* usage()
{
    // The defaults in this text are typed by hand: the 512 for --block-size does not follow
    // defaultBlockSize, so a change to the constant needs a change here too.
    return "usage:\n"
           "  tachyframe-cli decode [--block-size N] [--mtc] [--full-frame] [--freewheel S] [--user-bits]\n"
           "                        [--artnet-dump] FILE\n"
           "      Decode the LTC in a WAV or AIFF file (channels 1 and 2 summed) and print\n"
           "      one line per frame: frame <sample> <HH:MM:SS:FF> fps=<n> rate=<code> level=<dBFS>.\n"
           "      --block-size N  process N samples at a time (default 512)\n"
           "      --mtc           also print every MIDI Time Code message: mtc <sample> <hex bytes>\n"
           "      --full-frame    send full-frame MTC messages instead of quarter frames\n"
           "      --freewheel S   when the code stops, run quarter frames on for S seconds\n"
           "                      (0 to 10, 0 = off; default 1)\n"
           "      --user-bits     add each frame's user bits to its line: ub=<8 hex digits>\n"
           "      --artnet-dump   also print the Art-Net timecode packet each frame would send, where\n"
           "                      it falls due: artnet <sample> <HH:MM:SS:FF> type=<0..3> speed=<x>\n"
           "                      <19 hex bytes> (stream 0, no offset; ';' before drop-frame frames)\n"
           "  tachyframe-cli generate --fps 24|25|30|30df --start TC --seconds S [--rate SR]\n"
           "                         [--user-bits HEX|date] OUT.wav\n"
           "      Write S seconds of LTC starting at TC (e.g. 01:00:00:00 or 2.15.12) as a\n"
           "      stereo 24-bit WAV file at SR samples per second (default 48000).\n"
           "      --user-bits HEX  the user bits of every frame (up to 8 hex digits; default 0)\n"
           "      --user-bits date today's date and time zone in the user bits (SMPTE 309)\n"
           "  tachyframe-cli jam [--freewheel S] [--block-size N] IN OUT.wav\n"
           "      Regenerate clean LTC from the code in IN, in time and in phase with it, over its\n"
           "      dropouts and bad frames, with its user bits; written as a stereo 24-bit WAV file\n"
           "      as long as IN. --freewheel S: how long to run on along the code when it stops\n"
           "      before counting on by itself (default 1).\n"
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
    // Only BadInput is caught, so a command has to report a refusal through fail(); any other
    // exception passes on to the caller. A failed write goes through fail() as well and also ends
    // in exitBadInput.
    try
    {
        if (args.isEmpty())
        {
            // Without a command the help is an error message and goes to err with status 2; when
            // asked for, it goes to out with status 0, so it can be piped.
            err << usage();
            return exitBadInput;
        }

        const auto command = args[0];
        // A copy, because args is const and the name must be gone before parsing: left in, "check"
        // would be counted as the input file.
        juce::StringArray rest (args);
        rest.remove (0);

        if (command == "--help" || command == "-h" || command == "help")
        {
            out << usage();
            return exitOk;
        }
        if (command == "decode")
            return decodeCommand (rest, out);
        if (command == "generate")
            return generateCommand (rest);
        if (command == "jam")
            return jamCommand (rest);
        // Progress rewrites its line with carriage returns, so it is shown only when err really is
        // std::cerr and that is a terminal. The address is compared first because isatty looks at
        // the process's own stderr, which says nothing about another stream passed in.
        if (command == "check")
            return checkCommand (rest, out, err, &err == &std::cerr && isatty (STDERR_FILENO) == 1);

        // Names are matched exactly, so "Decode" ends up here. fail() does not return, which is
        // why no return follows.
        fail ("unknown command " + command.quoted() + " (use decode, generate, check, jam, live or --help)");
    }
    catch (const BadInput& e)
    {
        err << "tachyframe-cli: " << e.message << '\n';
        return exitBadInput;
    }
}
}   // namespace TachyframeCli
