/*
 * Turns attribute text into integers, numbers, booleans, colours and lists, and decides from two
 * token lists whether a control is wanted. The parsers report no errors: text they cannot use
 * gives a defined value such as 0 or false. The element readers sit on top of them and use the
 * fallback just when the attribute is absent, so an attribute that is present but empty gets the
 * parser's result for empty text. Nothing here keeps state between calls.
 */
#include "LayoutValues.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <limits>

namespace layout
{
namespace
{
bool isBlank (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isWhitespace (c);
}

bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}
} // namespace

int parseInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (isBlank (*p))
        ++p;

    const bool negative = (*p == '-');
    if (negative)
        ++p;

    // Accumulate in 64 bits and stop growing once past the int range, so a long
    // run of digits cannot overflow.
    constexpr long long limit = (long long) std::numeric_limits<int>::max() + 1;
    long long value = 0;
    while (isDigit (*p))
    {
        // The cap is 2147483648, one above the largest int, so that a negative value can still
        // reach the smallest one. "99999999999" hits the cap at its tenth digit and stays there,
        // ending as 2147483647, or as -2147483648 with a minus in front.
        value = juce::jmin (value * 10 + (long long) (*p - '0'), limit);
        ++p;
    }

    if (negative)
        return (int) juce::jmax (-value, (long long) std::numeric_limits<int>::min());
    return (int) juce::jmin (value, (long long) std::numeric_limits<int>::max());
}

double parseNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (isBlank (*p))
        ++p;

    // Find the longest prefix that has the form of a decimal number, then convert
    // that prefix alone (locale-independent).
    const auto start = p;
    if (*p == '-' || *p == '+')
        ++p;

    int digits = 0;
    while (isDigit (*p)) { ++p; ++digits; }

    // A point needs a digit on at least one side: "5." and ".5" are read, while "." alone leaves
    // digits at 0 and gives 0.0. Peeking at p + 1 stays inside the text, because at worst it meets
    // the terminator.
    if (*p == '.' && (digits > 0 || isDigit (*(p + 1))))
    {
        ++p;
        while (isDigit (*p)) { ++p; ++digits; }
    }

    if (digits == 0)
        return 0.0;

    if (*p == 'e' || *p == 'E')
    {
        // q looks ahead and p follows only once an exponent digit is found. "2e+" is therefore
        // converted as "2"; passing on the unfinished exponent would make the stream extraction
        // fail.
        auto q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (isDigit (*q))
        {
            p = q;
            while (isDigit (*p))
                ++p;
        }
    }

    // The classic locale reads every digit (juce's reader drops digits beyond its
    // precision, which misreads long numbers) and stores +/- the largest double on
    // overflow.
    std::istringstream in (juce::String (start, p).toStdString());
    in.imbue (std::locale::classic());
    double value = 0.0;
    in >> value;
    // Keeps the result finite even if the stream yields an infinity. lowest() is the most negative
    // double, whereas min() would be the smallest positive one.
    if (! std::isfinite (value))
        return std::signbit (value) ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
    return value;
}

bool parseBoolean (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (isBlank (*p))
        ++p;
    // This one character decides: "yes" and "10" are true, "on" is false, and empty text stops at
    // the terminator, which matches nothing.
    const auto c = *p;
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

juce::Colour parseColour (const juce::String& text)
{
    juce::uint32 argb = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // Non-hexadecimal characters give a negative value and are skipped. "0xFF102030" works
        // because its first 0 shifts out at the top and the x is ignored. "#FF8000" has six digits
        // and becomes 0x00FF8000, whose alpha is 0.
        const int digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit >= 0)
            argb = (argb << 4) | (juce::uint32) digit;
    }
    return juce::Colour (argb);
}

juce::StringArray parseTokenList (const juce::String& text)
{
    juce::StringArray tokens;
    if (text.isEmpty())
        return tokens;

    // Tokens are cut out as ranges of the text: appending character by character
    // would make long values quadratic.
    bool inQuotes = false;
    auto tokenStart = text.getCharPointer();
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '"')
            inQuotes = ! inQuotes;
        else if (! inQuotes && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
        {
            // Each separator outside quotes closes a token, even directly after another one, so
            // "a", two spaces and "b" give three tokens, the middle one empty.
            tokens.add (juce::String (tokenStart, p).trim());
            tokenStart = p + 1;
        }
    }
    // Adds what follows the last separator. An unclosed quote makes the whole remainder one token.
    tokens.add (juce::String (tokenStart).trim());
    return tokens;
}

juce::StringArray splitAtCommas (const juce::String& text)
{
    juce::StringArray pieces;
    auto pieceStart = text.getCharPointer();
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p == ',')
        {
            pieces.add (juce::String (pieceStart, p));
            pieceStart = p + 1;
        }
    }
    // The last piece has no comma after it. Empty text thus gives one empty piece, unlike
    // parseTokenList, which gives none.
    pieces.add (juce::String (pieceStart));
    return pieces;
}

int truncateToInt (double value)
{
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan (value))
        return 0;
    if (value >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return (int) value;
}

bool has (const juce::XmlElement* element, const juce::String& name)
{
    return element != nullptr && element->hasAttribute (name);
}

juce::String readText (const juce::XmlElement* element, const juce::String& name, const juce::String& fallback)
{
    return has (element, name) ? element->getStringAttribute (name) : fallback;
}

int readInt (const juce::XmlElement* element, const juce::String& name, int fallback)
{
    return has (element, name) ? parseInteger (element->getStringAttribute (name)) : fallback;
}

int limitCoordinate (juce::int64 value)
{
    return (int) juce::jlimit ((juce::int64) -maxCoordinate, (juce::int64) maxCoordinate, value);
}

int readCoordinate (const juce::XmlElement* element, const juce::String& name, int fallback)
{
    // The fallback passes through the limit too, so the result is in range even without the
    // attribute.
    return limitCoordinate (readInt (element, name, fallback));
}

double readNumber (const juce::XmlElement* element, const juce::String& name, double fallback)
{
    return has (element, name) ? parseNumber (element->getStringAttribute (name)) : fallback;
}

bool readBool (const juce::XmlElement* element, const juce::String& name, bool fallback)
{
    return has (element, name) ? parseBoolean (element->getStringAttribute (name)) : fallback;
}

juce::Colour readColour (const juce::XmlElement* element, const juce::String& name, const juce::String& fallbackText)
{
    return parseColour (readText (element, name, fallbackText));
}

std::optional<juce::Colour> readOptionalColour (const juce::XmlElement* element, const juce::String& name)
{
    // Absent and empty attributes both arrive as empty text. Text without hexadecimal digits, such
    // as "xyz", still counts as given and yields transparent black.
    const auto text = readText (element, name);
    if (text.isEmpty())
        return std::nullopt;
    return parseColour (text);
}

juce::StringArray readTokenList (const juce::XmlElement* element, const juce::String& name)
{
    return parseTokenList (readText (element, name));
}

bool restrictionAllows (const juce::String& showIf, const juce::String& hideIf, const juce::String& environment)
{
    auto anyOccurs = [&environment] (const juce::StringArray& tokens)
    {
        for (auto& token : tokens)
            if (token.isEmpty() || environment.contains (token))
                return true;
        return false;
    };

    const auto showTokens = parseTokenList (showIf);
    bool visible = showTokens.isEmpty() || anyOccurs (showTokens);
    // Runs last so that it overrules ShowIf: in "Standalone Mac ", ShowIf "Standalone" with HideIf
    // "Mac" hides the control. An empty HideIf has no tokens and hides nothing, but one with a
    // trailing space has an empty token and always hides.
    if (anyOccurs (parseTokenList (hideIf)))
        visible = false;
    return visible;
}
} // namespace layout
