/*
 * Turns typed arguments into checked values and refuses the rest by throwing BadInput, so callers
 * have no error codes to test. A command first registers its options and flags, then parses once,
 * which runs the readers in the order typed, and then calls requireFile. Readers and flags write
 * straight into the command's own variables, which must therefore still exist when parsing
 * happens. User bits take two steps, since the text can be refused before there is a processor to
 * give them to.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace TachyframeCli
{
void fail (const juce::String& message)
{
    throw BadInput { message.toStdString() };
}

std::optional<long long> parseInteger (const juce::String& text)
{
    const std::string s = text.toStdString();
    // strtoll skips leading spaces, so the first character is tested here to refuse " 5".
    if (s.empty() || ! (std::isdigit ((unsigned char) s[0]) || s[0] == '-' || s[0] == '+'))
        return std::nullopt;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise refuse a
    // good number. The end pointer catches the rest: "12x" stops at the x, and a lone "-" reads
    // nothing.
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
    // The first-character test stops "inf" and "nan" but lets "+inf" through; isfinite refuses it.
    if (errno != 0 || end == s.c_str() || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

//==============================================================================
CommandLine::CommandLine (juce::String c, juce::String role) : command (std::move (c)), fileRole (std::move (role)) {}

void CommandLine::option (const juce::String& name, std::function<void (const juce::String&)> read)
{
    options.push_back ({ name, std::move (read), nullptr });
}

void CommandLine::flag (const juce::String& name, bool& target)
{
    options.push_back ({ name, {}, &target });
}

juce::String CommandLine::parse (const juce::StringArray& args) const
{
    // With no file named the array is empty, and juce::StringArray gives an empty string for an
    // index out of range, which is what requireFile tests for.
    return parseFiles (args, 1)[0];
}

juce::StringArray CommandLine::parseFiles (const juce::StringArray& args, int maxFiles) const
{
    juce::StringArray files, seen;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto known = std::find_if (options.begin(), options.end(), [&] (const Option& o) { return o.name == arg; });
        if (known != options.end())
        {
            // seen is filled only when repeats are refused. Otherwise the last value wins:
            // "--block-size 256 --block-size 1024" leaves 1024.
            if (repeatsRefused && ! seen.addIfNotAlreadyThere (arg))
                fail (arg + " is given twice");
            if (known->flag != nullptr)
            {
                *known->flag = true;
                continue;
            }
            if (i + 1 >= args.size())
                fail (arg + " needs a value");
            // Takes the next argument whatever it looks like, so the -1 of "--freewheel -1"
            // reaches the reader and gets its range message instead of "unknown option". The
            // increment keeps the loop from reading the value again as a file.
            known->read (args[++i]);
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
            fail ("unknown option " + arg.quoted() + " for " + command);
        else if (files.size() < maxFiles)
            files.add (arg);
        else
            fail (command + " takes " + (maxFiles == 1 ? "one " + fileRole : fileRole));
    }
    return files;
}

void CommandLine::requireFile (const juce::String& file) const
{
    if (file.isEmpty())
        fail (command + " needs an " + fileRole);
}

void addFreewheelOption (CommandLine& commandLine, double& seconds)
{
    commandLine.option ("--freewheel", [&seconds] (const juce::String& text) {
        const auto value = parseNumber (text);
        if (! value || *value < 0.0 || *value > PluginProjectAudioProcessor::maxFreewheelSeconds)
            fail ("--freewheel must be a number of seconds from 0 to "
                  + juce::String ((int) PluginProjectAudioProcessor::maxFreewheelSeconds));
        seconds = *value;
    });
}

int parseGeneratorRate (const juce::String& name)
{
    const juce::StringArray names { "24", "25", "30", "30df" };
    if (! names.contains (name))
        fail ("unknown frame rate " + name.quoted() + " (use 24, 25, 30 or 30df)");
    // The position in the list is the result, so "30df" gives 3; reordering the names would change
    // the rates.
    return names.indexOf (name);
}

Timecode parseStartOffset (const juce::String& text)
{
    // Emptiness needs its own test, as containsOnly is true for an empty string.
    if (text.isEmpty() || text.length() > 11 || ! text.containsOnly ("0123456789:."))
        fail ("--start " + text.quoted() + " is not a timecode (digits, ':' and '.', at most 11 characters)");
    return Timecode::fromTypedText (text);
}

void addBlockSizeOption (CommandLine& commandLine, int& blockSize)
{
    commandLine.option ("--block-size", [&blockSize] (const juce::String& text) {
        const auto value = parseInteger (text);
        // The range is checked before narrowing to int, where 4294967297 could otherwise turn into
        // 1. Zero must not pass, because processRecording divides by the block size and steps by
        // it.
        if (! value || *value < 1 || *value > maxBlockSize)
            fail ("--block-size must be a whole number from 1 to " + juce::String (maxBlockSize));
        blockSize = (int) *value;
    });
}

UserBitsChoice parseUserBits (const juce::String& value)
{
    if (value == "date")
        return { true, 0 };
    if (value.isEmpty() || value.length() > 8 || ! value.containsOnly ("0123456789abcdefABCDEF"))
        fail ("--user-bits must be up to eight hex digits or \"date\"");
    // Eight hex digits are at most 32 bits, so the cast loses nothing; shorter text fills the low
    // digits, "1a2b" giving 0x00001A2B.
    return { false, (uint32_t) value.getHexValue64() };
}

void applyUserBits (const UserBitsChoice& choice, PluginProjectAudioProcessor& processor)
{
    if (! choice.date)
    {
        processor.setGeneratorUserBits (choice.bits);
        return;
    }
    const auto now = juce::Time::getCurrentTime();
    // JUCE counts months from 0, hence the + 1. The zone offset goes from seconds to minutes:
    // 19800 becomes 330 for UTC+5:30.
    processor.setGeneratorDate ({ now.getYear(), now.getMonth() + 1, now.getDayOfMonth(), now.getUTCOffsetSeconds() / 60 });
}
}   // namespace TachyframeCli
