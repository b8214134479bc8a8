#pragma once

// The one gate between XML text and JUCE's XML reader.
//
// juce::XmlDocument trusts its input in ways that a damaged or hostile file breaks:
// it parses nested elements recursively (deep enough nesting overflows the stack),
// it walks malformed UTF-8 and a character reference cut off by the end ("&#12") past
// the end of its buffer, inside an element a processing instruction followed by
// text sends it into an endless loop, and the entities of a document type declaration
// expand into markup, recursively. Every XML text the program reads (the layout,
// the settings files, the saved device set-up, the processor's state) passes check()
// first, or is read through parse(), which refuses what check() refuses.
//
// This layer sits below the UI engine and the timecode engine and depends on JUCE's
// core only.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace xmlguard
{
// What makes a text unsafe for JUCE's reader; none when it may be parsed.
enum class Refusal
{
    none,
    malformedUtf8,             // a byte that is not part of a well-formed UTF-8 sequence
    nestedTooDeep,             // more than maxNestingDepth elements open at once
    documentType,              // "<!DOCTYPE": its entities expand into markup, without limit
    instructionBeforeText,     // "<?...?>" followed by text, as inside an element
    cutOffCharacterReference   // the text ends inside "&#..." with no ';' after it
};

// Far beyond anything the program writes (layouts nest five levels, settings four),
// far below what overflows a thread's stack.
constexpr int maxNestingDepth = 1000;

// Why the text may not reach the reader (one reason when there are several), or none.
Refusal check (const juce::String& text);
// The same for UTF-8 bytes, which need no terminating zero.
Refusal check (const void* utf8, size_t size);

// Parses text as juce::parseXML does; null when check() refuses it or it is malformed.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
// The same, and null unless the document element has this tag (letter case ignored).
std::unique_ptr<juce::XmlElement> parseIfTagMatches (const juce::String& text, juce::StringRef tag);

// A short name for the refusal ("nestedTooDeep"), for test output.
const char* nameOf (Refusal) noexcept;

// Pieces for code that mends text rather than refusing it:
// the length of the well-formed UTF-8 sequence (RFC 3629) at p, or 0 when it is malformed;
size_t utf8SequenceLength (const uint8_t* p, size_t left) noexcept;
// whether the text ends inside a character reference ("&#12", "&#x").
bool endsInsideCharacterReference (const char* text, size_t size) noexcept;
}   // namespace xmlguard
