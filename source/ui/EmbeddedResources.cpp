/*
 * Turns a layout file name into bytes compiled into the program, and those bytes into an image, a
 * typeface or a string. The loaders that take a file name go through find, which asks BinaryData
 * first and the installed extra lookup second, while textForIdentifier asks BinaryData alone. A
 * failed lookup comes back as an empty result.
 */
#include "EmbeddedResources.h"

#include "BinaryData.h"

#include <vector>

namespace resources
{
juce::String identifierFor (const juce::String& fileName)
{
    // Different names can share one identifier: "a-b.png" and "ab.png" both become "ab_png".
    return fileName.replaceCharacter ('.', '_').removeCharacters ("-");
}

namespace
{
ExtraLookup& extraLookup()
{
    static ExtraLookup lookup;
    return lookup;
}
} // namespace

void setExtraLookup (ExtraLookup lookup)
{
    extraLookup() = std::move (lookup);
}

const char* find (const juce::String& fileName, int& size)
{
    size = 0;
    if (fileName.isEmpty())
        return nullptr;
    if (auto* data = BinaryData::getNamedResource (identifierFor (fileName).toRawUTF8(), size))
        return data;

    size = 0;
    // An empty std::function tests false, so without an installed lookup the search ends here.
    if (auto& extra = extraLookup())
        if (auto* data = extra (fileName, size); data != nullptr && size >= 0)
            return data;
    // A rejected result, null or with a negative size, may have left a size behind, and
    // ControlBuildContext::requiredImage tests the size alone.
    size = 0;
    return nullptr;
}

juce::Image image (const juce::String& fileName)
{
    int size = 0;
    if (auto* data = find (fileName, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}

juce::Typeface::Ptr typeface (const juce::String& fileName)
{
    int size = 0;
    if (auto* data = find (fileName, size); data != nullptr && size >= 1)
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    return nullptr;
}

namespace
{
juce::String latin1Text (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    int length = 0;
    while (length < size && data[length] != 0)
        ++length;

    // Each byte is one character U+0000..U+00FF.
    std::vector<juce::juce_wchar> characters ((size_t) length + 1, 0);
    // Going through unsigned char keeps byte 0xE9 as U+00E9 where plain char is signed. The extra
    // last element stays 0 and ends the string for CharPointer_UTF32.
    for (int i = 0; i < length; ++i)
        characters[(size_t) i] = (juce::juce_wchar) (unsigned char) data[i];
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
} // namespace

juce::String text (const juce::String& fileName)
{
    int size = 0;
    auto* data = find (fileName, size);
    return latin1Text (data, size);
}

juce::String textForIdentifier (const juce::String& identifier)
{
    int size = 0;
    if (identifier.isEmpty())
        return {};
    auto* data = BinaryData::getNamedResource (identifier.toRawUTF8(), size);
    return latin1Text (data, size);
}
} // namespace resources
