#include "XmlGuard.h"

#include <cstring>

namespace xmlguard
{
namespace
{
// The scanners below follow juce::XmlDocument's own rules for quotes, comments, CDATA
// sections, processing instructions and self-closing tags, so that what they count
// is what the reader would meet.
// Does the text at p start with s?
bool startsAt (juce::CharPointer_UTF8 p, const char* s)
{
    return p.compareUpTo (juce::CharPointer_ASCII (s), (int) strlen (s)) == 0;
}

// Moves p past the opener, then past the terminator, as the parser does, so "<?>" or
// "<!-->" does not close itself.
void skipMarkup (juce::CharPointer_UTF8& p, int openerLength, const char* terminator)
{
    p += openerLength;
    const auto found = p.indexOf (juce::CharPointer_ASCII (terminator));
    if (found < 0)
        p = p.findTerminatingNull();
    else
        p += found + (int) strlen (terminator);
}

// If a comment or CDATA section starts at p, in a place where the parser is in an
// element's content, moves p past it and returns true. The parser never sees markup
// inside one there. Content is known only right after a '>' that ends a tag (or at the
// start of the text): inside a tag the parser can take the section's '<' as the
// character after an attribute name, report the error and go on in content from the
// character after it, where "<?x?>text" would be markup again. A '>' that ends a
// comment or an instruction says nothing, since the parser skips those inside tags
// too. A section holding a quote is not skipped either: if the parser were inside a
// quoted attribute value there, the quote would end the value inside the section.
bool skipCommentOrCData (juce::CharPointer_UTF8 begin, juce::CharPointer_UTF8& p)
{
    const char* terminator = startsAt (p, "<!--") ? "-->" : startsAt (p, "<![CDATA[") ? "]]>"
                                                                                      : nullptr;
    if (terminator == nullptr)
        return false;

    auto before = p;
    while (before != begin && juce::CharacterFunctions::isWhitespace (*(before - 1)))
        --before;
    if (before != begin)
    {
        const auto last = *(before - 1);
        const bool endsCommentOrInstruction = (before - begin >= 3 && startsAt (before - 3, "-->"))
                                              || (before - begin >= 2 && startsAt (before - 2, "?>"));
        if (last != '>' || endsCommentOrInstruction)
            return false;
    }

    auto end = p;
    skipMarkup (end, terminator[0] == '-' ? 4 : 9, terminator);
    for (auto q = p; q != end; ++q)
        if (*q == '"' || *q == '\'')
            return false;
    p = end;
    return true;
}

// True when some processing instruction is followed, after the blanks, comments and
// further instructions the parser skips with it, by text. Every "<?" outside comments
// and CDATA sections is checked, in any context: a model of where the parser really
// is goes wrong on malformed input.
bool instructionBeforeText (const juce::String& text)
{
    const auto begin = text.getCharPointer();
    for (auto start = begin; ! start.isEmpty();)
    {
        if (skipCommentOrCData (begin, start))
            continue;

        if (! startsAt (start, "<?"))
        {
            ++start;
            continue;
        }

        auto p = start;
        skipMarkup (p, 2, "?>");
        for (;;)
        {
            while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
                ++p;
            if (startsAt (p, "<!--"))
                skipMarkup (p, 4, "-->");
            else if (startsAt (p, "<?"))
                skipMarkup (p, 2, "?>");
            else
                break;
        }
        if (! p.isEmpty() && *p != '<')
            return true;
        ++start;
    }
    return false;
}

// True when the reader would have more than maxNestingDepth elements open at once.
bool nestedTooDeep (const juce::String& text)
{
    auto p = text.getCharPointer();

    auto startsWith = [&p] (const char* s) { return startsAt (p, s); };
    auto skipPast = [&p] (int openerLength, const char* terminator) { skipMarkup (p, openerLength, terminator); };

    int depth = 0;
    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith ("<!--"))
            skipPast (4, "-->");
        else if (startsWith ("<![CDATA["))
            skipPast (9, "]]>");
        else if (startsWith ("<?"))
            skipPast (2, "?>");
        else if (startsWith ("<!"))
            skipPast (2, ">");
        else if (startsWith ("</"))
        {
            depth = juce::jmax (0, depth - 1);
            skipPast (2, ">");
        }
        else
        {
            // An opening tag: find its end outside quoted attribute values.
            ++p;
            juce::juce_wchar quote = 0, lastOutsideQuotes = 0;
            while (! p.isEmpty())
            {
                const auto c = *p;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                else if (! juce::CharacterFunctions::isWhitespace (c))
                    lastOutsideQuotes = c;
                ++p;
            }
            if (lastOutsideQuotes != '/' && ++depth > maxNestingDepth)
                return true;
            if (! p.isEmpty())
                ++p;
        }
    }
    return false;
}

bool validUtf8 (const uint8_t* bytes, size_t size) noexcept
{
    for (size_t i = 0; i < size;)
    {
        const auto n = utf8SequenceLength (bytes + i, size - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// The checks that need well-formed text, cheapest first.
Refusal checkWellFormed (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    if (endsInsideCharacterReference (raw, std::strlen (raw)))
        return Refusal::cutOffCharacterReference;
    if (nestedTooDeep (text))
        return Refusal::nestedTooDeep;
    if (instructionBeforeText (text))
        return Refusal::instructionBeforeText;
    return Refusal::none;
}
}   // namespace

size_t utf8SequenceLength (const uint8_t* p, size_t left) noexcept
{
    const uint8_t b = p[0];
    if (b < 0x80)
        return 1;

    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;   // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF)
        length = 2;
    else if (b >= 0xE0 && b <= 0xEF)
    {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;   // no overlong forms
        if (b == 0xED)
            high = 0x9F;   // no surrogates
    }
    else if (b >= 0xF0 && b <= 0xF4)
    {
        length = 4;
        if (b == 0xF0)
            low = 0x90;   // no overlong forms
        if (b == 0xF4)
            high = 0x8F;   // nothing above U+10FFFF
    }
    else
        return 0;

    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

bool endsInsideCharacterReference (const char* text, size_t size) noexcept
{
    for (size_t i = size; i > 0; --i)
    {
        if (text[i - 1] == ';')
            return false;
        if (text[i - 1] == '&')
            return i < size && text[i] == '#';
    }
    return false;
}

Refusal check (const juce::String& text)
{
    // A juce::String keeps the bytes it was made from; malformed ones make every
    // character walk below run past the end.
    const auto* raw = text.toRawUTF8();
    if (! validUtf8 (reinterpret_cast<const uint8_t*> (raw), std::strlen (raw)))
        return Refusal::malformedUtf8;
    return checkWellFormed (text);
}

Refusal check (const void* utf8, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (utf8);
    if (! validUtf8 (bytes, size))
        return Refusal::malformedUtf8;
    return checkWellFormed (juce::String::fromUTF8 (static_cast<const char*> (utf8), (int) size));
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (check (text) != Refusal::none)
        return nullptr;
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseIfTagMatches (const juce::String& text, juce::StringRef tag)
{
    if (check (text) != Refusal::none)
        return nullptr;
    return juce::parseXMLIfTagMatches (text, tag);
}

const char* nameOf (Refusal r) noexcept
{
    switch (r)
    {
        case Refusal::none: return "none";
        case Refusal::malformedUtf8: return "malformedUtf8";
        case Refusal::nestedTooDeep: return "nestedTooDeep";
        case Refusal::instructionBeforeText: return "instructionBeforeText";
        case Refusal::cutOffCharacterReference: return "cutOffCharacterReference";
    }
    return "?";
}
}   // namespace xmlguard
