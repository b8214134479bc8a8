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

// Inside an element, a processing instruction followed by text makes the reader loop
// forever (at the top level it only fails).
// True when some processing instruction is followed, after the blanks, comments and
// further instructions the parser skips with it, by text. Every "<?" outside comments
// and CDATA sections is checked, in any context: a model of where the parser really
// is goes wrong on malformed input.
bool instructionBeforeText (const juce::String& text)
{
    const auto begin = text.getCharPointer();
    for (auto start = begin; ! start.isEmpty();)
    {
        if (*start != '<')
        {
            ++start;
            continue;
        }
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

// juce::XmlDocument's characters of names (its identifier table below 160, letters
// and digits above).
bool isNameCharacter (juce::juce_wchar c)
{
    if (c < 160)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    return juce::CharacterFunctions::isLetterOrDigit (c);
}

void skipName (juce::CharPointer_UTF8& p)
{
    while (! p.isEmpty() && isNameCharacter (*p))
        ++p;
}

// Blanks, comments and processing instructions, which the reader skips alike between
// a tag's attributes.
void skipBlanks (juce::CharPointer_UTF8& p)
{
    for (;;)
    {
        p = p.findEndOfWhitespace();
        if (startsAt (p, "<!--"))
            skipMarkup (p, 4, "-->");
        else if (startsAt (p, "<?"))
            skipMarkup (p, 2, "?>");
        else
            return;
    }
}

// Moves p (just past a '<' that opens an element) past the tag as the reader reads
// it, and says whether the element then holds content, i.e. nests: only a tag whose
// attributes all read as name = "value" up to its '>' does. At the first character
// the reader does not expect there it ends the element without content, and reading
// goes on from there in the parent's content.
bool openingTagNests (juce::CharPointer_UTF8& p)
{
    auto name = p;
    skipName (name);
    if (name == p)
    {
        // The reader allows blanks before the name; with no name at all it closes the
        // parent instead, which is counted as nothing (erring on the safe side).
        skipBlanks (p);
        name = p;
        skipName (name);
        if (name == p)
            return false;
    }
    p = name;

    for (;;)
    {
        skipBlanks (p);
        if (startsAt (p, "/>"))
        {
            p += 2;
            return false;
        }
        if (*p == '>')
        {
            ++p;
            return true;
        }
        if (p.isEmpty() || ! isNameCharacter (*p))
            return false;

        skipName (p);
        skipBlanks (p);
        if (*p != '=')
        {
            if (! p.isEmpty())
                ++p;   // the reader has taken that character
            return false;
        }
        ++p;
        skipBlanks (p);
        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;
        ++p;
        while (! p.isEmpty() && *p != quote)
            ++p;
        if (! p.isEmpty())
            ++p;
    }
}

// The reader resolves "&name;", "&#...;" and "&#x...;"; any other '&' makes it skip
// ahead to the next ';' wherever that is (over tags and quotes alike), or a bounded
// number of characters, so the nesting it then meets is not the one the text shows.
bool hasLooseAmpersand (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() != '&')
            continue;
        int length = 0;
        while (! p.isEmpty() && (juce::CharacterFunctions::isLetterOrDigit (*p) || *p == '#') && *p < 128)
        {
            ++p;
            ++length;
        }
        if (length == 0 || *p != ';')
            return true;
    }
    return false;
}

// True when the reader could have more than maxNestingDepth elements open at once.
// Sets documentType when it meets "<!DOCTYPE" where the reader reads markup.
bool nestedTooDeep (const juce::String& text, bool& documentType)
{
    auto p = text.getCharPointer();

    auto startsWith = [&p] (const char* s) { return startsAt (p, s); };
    auto skipPast = [&p] (int openerLength, const char* terminator) { skipMarkup (p, openerLength, terminator); };

    int depth = 0, tags = 0;
    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        ++tags;
        if (startsWith ("<!--"))
            skipPast (4, "-->");
        else if (startsWith ("<![CDATA["))
            skipPast (9, "]]>");
        else if (startsWith ("<?"))
            skipPast (2, "?>");
        else if (startsWith ("<!"))
        {
            documentType = documentType || startsWith ("<!DOCTYPE");
            skipPast (2, ">");
        }
        else if (startsWith ("</"))
        {
            depth = juce::jmax (0, depth - 1);
            skipPast (2, ">");
        }
        else
        {
            ++p;
            if (openingTagNests (p) && ++depth > maxNestingDepth)
                return true;
        }
    }

    // A loose '&' can hide closing tags from the reader: then only the number of tags
    // bounds the nesting.
    return tags > maxNestingDepth && hasLooseAmpersand (text);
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
    bool documentType = false;
    if (nestedTooDeep (text, documentType))
        return Refusal::nestedTooDeep;
    if (documentType)
        return Refusal::documentType;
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
        case Refusal::documentType: return "documentType";
        case Refusal::instructionBeforeText: return "instructionBeforeText";
        case Refusal::cutOffCharacterReference: return "cutOffCharacterReference";
    }
    return "?";
}
}   // namespace xmlguard
