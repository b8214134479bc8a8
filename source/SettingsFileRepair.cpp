#include "SettingsFileRepair.h"

#include "xml/XmlGuard.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace settingsfile
{
namespace
{
// Well-formed sequences kept, every other byte replaced by U+FFFD.
std::string validUtf8 (const uint8_t* bytes, size_t size, bool& changed)
{
    static const char replacement[] = "\xEF\xBF\xBD";

    std::string out;
    out.reserve (size);
    for (size_t i = 0; i < size;)
    {
        const size_t n = xmlguard::utf8SequenceLength (bytes + i, size - i);
        if (n == 0)
        {
            out.append (replacement, 3);
            changed = true;
            ++i;
        }
        else
        {
            out.append (reinterpret_cast<const char*> (bytes + i), n);
            i += n;
        }
    }
    return out;
}

// Every "<?...?>" after the leading one removed.
std::string withoutInnerProcessingInstructions (const std::string& text, bool& changed)
{
    size_t from = text.find_first_not_of (" \t\r\n");
    if (from != std::string::npos && text.compare (from, 2, "<?") == 0)
    {
        const auto end = text.find ("?>", from + 2);
        from = end == std::string::npos ? text.size() : end + 2;
    }
    if (from == std::string::npos)
        return text;

    std::string out = text.substr (0, from);
    for (size_t pos = from; pos < text.size();)
    {
        const auto open = text.find ("<?", pos);
        if (open == std::string::npos)
        {
            out.append (text, pos, std::string::npos);
            break;
        }
        out.append (text, pos, open - pos);
        changed = true;
        const auto close = text.find ("?>", open + 2);
        pos = close == std::string::npos ? text.size() : close + 2;
    }
    return out;
}
}   // namespace

static bool endsInsideCharacterReference (const std::string& text)
{
    return xmlguard::endsInsideCharacterReference (text.data(), text.size());
}

juce::MemoryBlock repairedSettingsText (const void* data, size_t size)
{
    bool changed = false;
    auto text = withoutInnerProcessingInstructions (validUtf8 (static_cast<const uint8_t*> (data), size, changed),
                                                    changed);
    while (endsInsideCharacterReference (text))   // "&#1&#2" ends inside two
    {
        text.erase (text.rfind ('&'));
        changed = true;
    }
    return changed ? juce::MemoryBlock (text.data(), text.size()) : juce::MemoryBlock();
}

bool removeMixedText (juce::XmlElement& element)
{
    bool hasText = false, hasElements = false;
    for (auto* child : element.getChildIterator())
        (child->isTextElement() ? hasText : hasElements) = true;

    bool removed = false;
    if (hasText && hasElements)
    {
        element.deleteAllTextElements();
        removed = true;
    }
    for (auto* child : element.getChildIterator())
        removed = removeMixedText (*child) || removed;
    return removed;
}

bool repairLoadedSettings (juce::PropertySet& settings)
{
    auto& all = settings.getAllProperties();

    // The string's bytes as stored, read without interpreting them.
    auto repaired = [] (const juce::String& s, bool& changed)
    {
        const char* raw = s.toRawUTF8();
        const auto text = validUtf8 (reinterpret_cast<const uint8_t*> (raw), std::strlen (raw), changed);
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    };

    juce::StringArray keys, values;
    for (int i = all.size(); --i >= 0;)
    {
        bool changed = false;
        const auto key = repaired (all.getAllKeys()[i], changed);
        const auto value = repaired (all.getAllValues()[i], changed);
        if (changed)
        {
            // Removed by position first, so no key comparison ever sees malformed text.
            all.remove (i);
            keys.add (key);
            values.add (value);
        }
    }
    for (int i = 0; i < keys.size(); ++i)
        all.set (keys[i], values[i]);
    return ! keys.isEmpty();
}

juce::File setAsideFile (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".damaged");
}

namespace
{
// Moves the file to its set-aside name (replacing an older one there), or deletes it
// when it cannot be moved. True when the file is gone from its place.
bool setAside (const juce::File& file)
{
    const auto aside = setAsideFile (file);
    aside.deleteFile();
    return file.moveFileTo (aside) || file.deleteFile();
}
}   // namespace

bool repairSettingsFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    juce::MemoryBlock content;
    if (! file.loadFileAsData (content))
        return false;

    if (content.getSize() >= 4)
    {
        const auto* start = static_cast<const char*> (content.getData());
        if (std::memcmp (start, "PROP", 4) == 0 || std::memcmp (start, "CPRP", 4) == 0)
            return false;
    }

    const auto repaired = repairedSettingsText (content.getData(), content.getSize());
    if (! repaired.isEmpty())
        content = repaired;

    auto* bytes = static_cast<const char*> (content.getData());
    auto size = content.getSize();
    if (size >= 3 && std::memcmp (bytes, "\xEF\xBB\xBF", 3) == 0)   // JUCE skips a byte order mark
    {
        bytes += 3;
        size -= 3;
    }

    // What no mending makes safe (elements nested deep enough to overflow the reader's
    // stack) takes the whole file out of the way: the program starts on its defaults
    // and the damaged file is kept beside the new one.
    if (xmlguard::check (bytes, size) != xmlguard::Refusal::none)
        return setAside (file);

    bool rewritten = false;
    if (! repaired.isEmpty())
    {
        if (! file.replaceWithData (repaired.getData(), repaired.getSize()))
            return false;
        rewritten = true;
    }

    // The text is now safe to parse; each stored element is what PropertiesFile writes
    // on a single line when it reads the file.
    const auto text = juce::String::fromUTF8 (bytes, (int) size);
    if (auto document = xmlguard::parseIfTagMatches (text, "PROPERTIES"))
    {
        bool removed = false;
        for (auto* value : document->getChildWithTagNameIterator ("VALUE"))
            if (auto* stored = value->getFirstChildElement(); stored != nullptr && ! stored->isTextElement())
                removed = removeMixedText (*stored) || removed;
        if (removed && document->writeTo (file))
            rewritten = true;
    }
    return rewritten;
}

bool decodeFilterState (const juce::String& text, juce::MemoryBlock& data)
{
    // MemoryBlock::fromBase64Encoding trusts the byte count before the "." (a negative
    // or huge count means a failed multi-gigabyte allocation) and skips characters
    // outside its alphabet, so a damaged text is checked here first: a plain count,
    // only alphabet characters, and exactly as many of them as the count needs.
    static const juce::String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");

    const int dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 9)
        return false;

    const auto count = text.substring (0, dot);
    const auto body = text.substring (dot + 1);

    if (! count.containsOnly ("0123456789") || ! body.containsOnly (alphabet))
        return false;

    const auto numBytes = count.getLargeIntValue();
    if ((juce::int64) body.length() != (numBytes * 8 + 5) / 6)
        return false;

    return data.fromBase64Encoding (text);
}

std::unique_ptr<juce::XmlElement> stateFromBinary (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return nullptr;
    return xmlguard::parse (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length)));
}
} // namespace settingsfile
