#pragma once

// The command lines of tachyframe-cli, every command's (live's included): refusing
// input with one line, reading numbers, options and flags, and the values several
// commands take (a frame rate, a start offset, a freewheel time, user bits).

#include "PluginProcessor.h"
#include "Timecode.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TachyframeCli
{
// Thrown for any input the tool refuses; carries the one line it prints.
struct BadInput
{
    std::string message;
};

[[noreturn]] void fail (const juce::String& message);

// Whole text only: a sign, digits, nothing after them.
std::optional<long long> parseInteger (const juce::String&);
// A finite number, whole text only.
std::optional<double> parseNumber (const juce::String&);

//==============================================================================
// The command line of one command: options that take a value, flags, and at most one
// file. Anything else is refused with the line the tool prints: an unknown option, an
// option without its value, a second file.
class CommandLine
{
public:
    // fileRole names the file in messages: "input file", "output file".
    CommandLine (juce::String command, juce::String fileRole);

    void option (const juce::String& name, std::function<void (const juce::String& value)> read);
    void flag (const juce::String& name, bool& target);

    // From now on an option given a second time is refused ("--input is given twice"):
    // for a command where a second value is a mistake, not an override.
    void refuseRepeats() { repeatsRefused = true; }

    // Reads the arguments, calling each option's reader in turn; returns the file named,
    // empty if none.
    juce::String parse (const juce::StringArray& args) const;
    // The same for a command that takes up to two files (input and output): the files
    // named, in order.
    juce::StringArray parseFiles (const juce::StringArray& args, int maxFiles) const;

    // Refuses a command line without its file.
    void requireFile (const juce::String& file) const;

private:
    struct Option
    {
        juce::String name;
        std::function<void (const juce::String&)> read;   // empty for a flag
        bool* flag = nullptr;
    };

    juce::String command, fileRole;
    std::vector<Option> options;
    bool repeatsRefused = false;
};

// --block-size N, as every command that reads a recording takes it.
constexpr int defaultBlockSize = 512;
constexpr int maxBlockSize = 1 << 20;
void addBlockSizeOption (CommandLine&, int& blockSize);
// --freewheel S, seconds from 0 (off) to the processor's longest.
void addFreewheelOption (CommandLine&, double& seconds);

// The generator's rates as the commands name them ("24", "25", "30", "30df"): the
// generator rate index, or refused with the tool's line.
int parseGeneratorRate (const juce::String& name);
// A start offset as the front panel's field reads it (digits, ':' and '.', at most 11
// characters), or refused with the tool's line.
Timecode parseStartOffset (const juce::String& text);

// --user-bits HEX (up to eight hex digits) or "date" (today's date and time zone, SMPTE
// 309), as the generator takes them: read (refused with the tool's line), then given to
// the processor before its generator starts.
struct UserBitsChoice
{
    bool date = false;
    uint32_t bits = 0;
};
UserBitsChoice parseUserBits (const juce::String& value);
void applyUserBits (const UserBitsChoice&, PluginProjectAudioProcessor&);

}   // namespace TachyframeCli
