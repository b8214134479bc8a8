#pragma once

// The value rules of the layout document: every attribute is text, read by one of
// the rules below. Builders call the element readers (readInt, readColour, ...) and
// never parse attribute text themselves, so every attribute of a type follows the
// same rule wherever it is read.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace layout
{
// integer: optional leading white space, an optional minus sign, decimal digits;
// parsing stops at the first other character; no digits gives 0 ("+5" gives 0).
// Values beyond the int range saturate.
int parseInteger (const juce::String& text);

// number: a decimal floating-point number (sign, digits, fraction, exponent) read
// from the start of the text after optional white space; no number gives 0.
// Always finite: an exponent beyond the double range saturates to +/- the largest double.
double parseNumber (const juce::String& text);

// boolean: true when the first non-blank character is 1, t, T, y or Y.
bool parseBoolean (const juce::String& text);

// colour: every hexadecimal digit in order, each shifting the previous ones four
// bits left, low 32 bits kept as 0xAARRGGBB; other characters are skipped.
juce::Colour parseColour (const juce::String& text);

// token list: split at space, tab, CR and LF; a run in double quotes stays in one
// token (quotes kept); tokens are trimmed; adjacent separators or a separator at
// either end give an empty token. Empty text gives no tokens.
juce::StringArray parseTokenList (const juce::String& text);

// Splits at commas; every piece kept, empty ones included ("a,,b" gives 3 pieces).
juce::StringArray splitAtCommas (const juce::String& text);

// A double turned into an int the way a C cast would, but without undefined
// behaviour: NaN gives 0, out-of-range values saturate.
int truncateToInt (double value);

// Positions and sizes in pixels are kept within +-maxCoordinate, so that sums such as
// a control's right edge (x + width) or a shadow around it never overflow an int.
constexpr int maxCoordinate = 1 << 24;
int limitCoordinate (juce::int64 value);

// Readers for one element's attributes. A null element counts as an element with
// no attributes, so a missing type element reads as all defaults.
bool has (const juce::XmlElement* element, const juce::String& name);
juce::String readText (const juce::XmlElement* element, const juce::String& name, const juce::String& fallback = {});
int readInt (const juce::XmlElement* element, const juce::String& name, int fallback = 0);
// readInt limited to +-maxCoordinate, for positions and sizes.
int readCoordinate (const juce::XmlElement* element, const juce::String& name, int fallback = 0);
double readNumber (const juce::XmlElement* element, const juce::String& name, double fallback = 0.0);
bool readBool (const juce::XmlElement* element, const juce::String& name, bool fallback);
// Colour attribute; when absent the fallback text is parsed (empty: transparent black).
juce::Colour readColour (const juce::XmlElement* element, const juce::String& name, const juce::String& fallbackText = {});
// For "applied only when not empty" colours: nothing when the attribute is absent or empty.
std::optional<juce::Colour> readOptionalColour (const juce::XmlElement* element, const juce::String& name);
juce::StringArray readTokenList (const juce::XmlElement* element, const juce::String& name);

// Restriction rule: is a control with these ShowIf / HideIf token lists built in
// the given environment text? A token occurs when it is a substring of the
// environment (case-sensitive); an empty token always occurs; HideIf wins.
bool restrictionAllows (const juce::String& showIf, const juce::String& hideIf, const juce::String& environment);
} // namespace layout
