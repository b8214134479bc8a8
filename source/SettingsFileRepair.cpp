#include "SettingsFileRepair.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace settingsfile
{
namespace
{
// Length of the well-formed UTF-8 sequence (RFC 3629) at p, or 0 when it is malformed.
size_t sequenceLength (const uint8_t* p, size_t left) noexcept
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
        if (b == 0xE0) low = 0xA0;         // no overlong forms
        if (b == 0xED) high = 0x9F;        // no surrogates
    }
    else if (b >= 0xF0 && b <= 0xF4)
    {
        length = 4;
        if (b == 0xF0) low = 0x90;         // no overlong forms
        if (b == 0xF4) high = 0x8F;        // nothing above U+10FFFF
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

// Well-formed sequences kept, every other byte replaced by U+FFFD.
std::string validUtf8 (const uint8_t* bytes, size_t size, bool& changed)
{
    static const char replacement[] = "\xEF\xBF\xBD";

    std::string out;
    out.reserve (size);
    for (size_t i = 0; i < size;)
    {
        const size_t n = sequenceLength (bytes + i, size - i);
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
} // namespace

static bool endsInsideCharacterReference (const std::string& text)
{
    const auto amp = text.rfind ('&');
    return amp != std::string::npos && text.compare (amp, 2, "&#") == 0 && text.find (';', amp) == std::string::npos;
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

bool endsInsideCharacterReference (const juce::String& text)
{
    return endsInsideCharacterReference (text.toStdString());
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

    bool rewritten = false;
    const auto repaired = repairedSettingsText (content.getData(), content.getSize());
    if (! repaired.isEmpty())
    {
        if (! file.replaceWithData (repaired.getData(), repaired.getSize()))
            return false;
        content = repaired;
        rewritten = true;
    }

    // The text is now safe to parse; each stored element is what PropertiesFile writes
    // on a single line when it reads the file.
    auto* bytes = static_cast<const char*> (content.getData());
    auto size = content.getSize();
    if (size >= 3 && std::memcmp (bytes, "\xEF\xBB\xBF", 3) == 0)   // JUCE skips a byte order mark
    {
        bytes += 3;
        size -= 3;
    }
    const auto text = juce::String::fromUTF8 (bytes, (int) size);
    if (auto document = juce::parseXMLIfTagMatches (text, "PROPERTIES"))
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
} // namespace settingsfile
