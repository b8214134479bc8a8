#pragma once

// The command line of `tachyframe-cli live`, read into plain settings before anything
// is started. A line the command refuses gives one message and nothing else.

#include "CommandLine.h"
#include "net_out/NetTimecodeSender.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <variant>

namespace TachyframeCli
{
struct LiveOptions
{
    enum class Audio
    {
        automatic,   // JACK when a server runs, else the default ALSA device
        jack,
        alsa
    };

    Audio audio = Audio::automatic;
    juce::String alsaDevice;   // with Audio::alsa
    int input = 0;             // 1-based input carrying the LTC; 0: inputs 1 and 2, as the app
    juce::String midiOut;      // MIDI output device by name; empty: none
    bool fullFrame = false;
    std::optional<double> freewheelSeconds;   // unset: the app's setting, else the default
    std::optional<int> generatorRateIndex;    // 0..3 = 24, 25, 30, 30 drop frame
    int startHours = 0, startMinutes = 0, startSeconds = 0, startFrames = 0;
    UserBitsChoice userBits;   // the generated frames' (with --generate)
    juce::String connectLtc;   // JACK port to connect to the LTC input
    juce::String connectMtc;   // JACK port to connect the MTC output to
    NetTimecode::Settings network;   // --artnet, --osc, --artnet-keepalive
    juce::String followMtc;          // JACK port whose MIDI Time Code the generated LTC follows
    bool wait = false;         // a port to connect that is missing is waited for
    bool quiet = false;
};

// The options, or the one line that says what is wrong with them.
std::variant<LiveOptions, std::string> parseLiveOptions (const juce::StringArray& args);

const char* liveUsage();
}   // namespace TachyframeCli
