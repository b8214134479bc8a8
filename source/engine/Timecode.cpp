#include "Timecode.h"

#include <ltc.h>

#include <cstdio>
#include <regex>

namespace
{
std::string format (const Timecode& t, char frameSeparator)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%02d:%02d:%02d%c%02d", t.hours, t.minutes, t.seconds, frameSeparator, t.frames);
    return text;
}

// Decimal value of the leading digits of s; 0 when s does not begin with a digit.
// Saturates instead of overflowing: the result is limited to a small range anyway.
int leadingNumber (const std::string& s)
{
    long long value = 0;
    for (char c : s)
    {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > 1000000)
            value = 1000000;
    }
    return (int) value;
}
} // namespace

std::string Timecode::toString() const
{
    return format (*this, ':');
}

std::string Timecode::toSmpteString() const
{
    return format (*this, dropFrame ? ';' : ':');
}

Timecode Timecode::fromTypedText (const juce::String& text, Timecode t)
{
    // Compiled once: building the matcher costs far more than reading a field with it.
    static const std::regex pattern ("([0-9]{1,2}[.:])?([0-9]{1,2}[.:])?([0-9]{1,2}[.:])?([0-9]{1,2})",
                                     std::regex::ECMAScript);
    const std::string input = text.toStdString();
    std::smatch match;

    // The optional groups fill from the left, so the count of groups that took part
    // says which fields the text names.
    int k = 0;
    if (std::regex_search (input, match, pattern))
        for (size_t i = 0; i < match.size(); ++i)
            if (match[i].matched && match[i].length() > 0)
                ++k;

    switch (k)
    {
        case 5:
            t.hours = leadingNumber (match[1].str());
            t.minutes = leadingNumber (match[2].str());
            t.seconds = leadingNumber (match[3].str());
            t.frames = leadingNumber (match[4].str());
            break;
        case 4:
            t.minutes = leadingNumber (match[1].str());
            t.seconds = leadingNumber (match[2].str());
            t.frames = leadingNumber (match[4].str());
            break;
        case 3:
            t.seconds = leadingNumber (match[1].str());
            t.frames = leadingNumber (match[4].str());
            break;
        default:
            t.frames = leadingNumber (input);
            break;
    }

    t.hours = juce::jlimit (0, 23, t.hours);
    t.minutes = juce::jlimit (0, 59, t.minutes);
    t.seconds = juce::jlimit (0, 59, t.seconds);
    t.frames = juce::jlimit (0, 29, t.frames);
    return t;
}

Timecode Timecode::fromSmpte (const SMPTETimecode& s, bool dropFrame) noexcept
{
    return { s.hours, s.mins, s.secs, s.frame, dropFrame };
}

SMPTETimecode Timecode::toSmpte() const noexcept
{
    SMPTETimecode s {};
    s.hours = (unsigned char) hours;
    s.mins = (unsigned char) minutes;
    s.secs = (unsigned char) seconds;
    s.frame = (unsigned char) frames;
    return s;
}

void parseTypedTimecode (juce::String& text, int& hours, int& minutes, int& seconds, int& frames)
{
    const auto t = Timecode::fromTypedText (text, { hours, minutes, seconds, frames });
    hours = t.hours;
    minutes = t.minutes;
    seconds = t.seconds;
    frames = t.frames;
    text = t.toString();
}

int mtcRateCodeFor (int fps, bool dropFrame, int otherwise) noexcept
{
    if (dropFrame)
        return 2;
    switch (fps)
    {
        case 24: return 0;
        case 25: return 1;
        case 30: return 3;
        default: return otherwise;
    }
}
