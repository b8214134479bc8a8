#pragma once

// Access to the files compiled into the program (resources/ in the source tree):
// the layout, the help page, the seven-segment font and the pictures. The table
// itself is BinaryData, generated at build time; these helpers turn a file name
// as the layout writes it into a lookup and the bytes into images, fonts or text.

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace resources
{
// The identifier under which a file is embedded: every '.' becomes '_' and every
// '-' is deleted ("LCD7segment.ttf" -> "LCD7segment_ttf").
juce::String identifierFor (const juce::String& fileName);

// Bytes of the embedded file named by a layout file attribute, or null with size 0.
// An empty name makes no lookup. A name the embedded table does not hold goes on
// to the extra lookup, when one is installed.
const char* find (const juce::String& fileName, int& size);

// A second source of files behind the embedded table, for tests only: they install
// one so that test layouts can name pictures made for the tests, which are never
// embedded in the program. The program itself installs none. The lookup gets the
// file name as the layout writes it and returns the bytes and their size, or null;
// the bytes must stay valid and unchanged while it is installed, and afterwards as
// long as juce::ImageCache may hold images decoded from them (the cache keys on
// the address). An empty function removes it. Message thread only.
using ExtraLookup = std::function<const char* (const juce::String& fileName, int& size)>;
void setExtraLookup (ExtraLookup);

// The decoded picture (through juce::ImageCache, so each resource is decoded once);
// an invalid image when the name resolves to nothing or to something undecodable.
juce::Image image (const juce::String& fileName);

// A typeface made from an embedded TrueType file; null when the name resolves to
// nothing or to zero bytes.
juce::Typeface::Ptr typeface (const juce::String& fileName);

// An embedded text file, each byte one 8-bit character, ending at the first zero
// byte or at the end of the resource; empty when the name resolves to nothing.
juce::String text (const juce::String& fileName);

// The same, for a raw identifier (the editor looks up "MainUI_xml" this way).
juce::String textForIdentifier (const juce::String& identifier);
} // namespace resources
