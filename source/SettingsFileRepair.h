#pragma once

#include <juce_core/juce_core.h>

namespace settingsfile
{
// Makes a settings file safe to open as a juce::PropertiesFile.
//
// JUCE reads an XML settings file by walking its bytes in place, and two kinds of
// damage make that reader misbehave: a malformed UTF-8 sequence (a lead byte without
// its continuation bytes) near the end makes it read past the end of its buffer, and
// a processing instruction ("<?...?>") inside an element followed by text makes it
// loop forever. The program never writes either (its files are valid UTF-8 with one
// processing instruction, the XML declaration, at the start), so a file that has them
// is damaged or foreign. Each malformed byte is replaced by U+FFFD, every processing
// instruction after the first non-blank text is removed (up to its "?>", or to the end
// when it has none), and the file is rewritten; every setting that is still intact is
// kept. A character reference cut off by the end of the file ("&#12") would make the
// reader step past its buffer too, and is removed. A stored element (the child of a
// VALUE) with text beside its child elements is also damage: JUCE's single-line
// writer, which PropertiesFile uses to turn it into the value's text, then writes a
// null line break and crashes; such text is removed and the file rewritten as JUCE
// writes it. A file that is still unsafe for JUCE's reader after these repairs
// (xmlguard::check: elements nested deep enough to overflow its stack) cannot be
// mended: it is set aside (moved to setAsideFile(), or deleted when it cannot be
// moved), so the program starts on its default settings. A file in JUCE's binary
// format (it starts with "PROP" or "CPRP") is not read as XML and is left alone, as is
// a sound or missing file. Returns true when the file was rewritten or set aside.
bool repairSettingsFile (const juce::File& file);

// Where repairSettingsFile moves a file it cannot mend: "<name>.damaged" beside it.
juce::File setAsideFile (const juce::File& file);

// Removes, anywhere in the tree, text that stands beside child elements (mixed
// content), which JUCE's single-line writer cannot write. Returns true if any went.
bool removeMixedText (juce::XmlElement& element);

// Makes every key and value of settings just read valid UTF-8, each malformed byte
// replaced by U+FFFD. Strings read from JUCE's binary format keep the file's bytes
// unchecked, and JUCE's string operations run past the end of malformed text. The
// settings are not marked as changed. Returns true when something was replaced.
bool repairLoadedSettings (juce::PropertySet& settings);

// The repaired bytes of a settings file as above; empty when nothing needed repair.
juce::MemoryBlock repairedSettingsText (const void* data, size_t size);

// Decodes a stored "filterState" (JUCE's own base-64 form, "<count>.<characters>")
// into data, after checking the text is whole: a plain byte count and exactly as many
// characters of the alphabet as it needs. False (data untouched) for anything else.
bool decodeFilterState (const juce::String& text, juce::MemoryBlock& data);

// The element a decoded "filterState" holds, as juce::AudioProcessor::copyXmlToBinary
// stores it (a magic number, the text's length, the text), read through the XML guard:
// the bytes come from a file anyone can edit. Null when they hold no readable element.
std::unique_ptr<juce::XmlElement> stateFromBinary (const void* data, int sizeInBytes);
}
