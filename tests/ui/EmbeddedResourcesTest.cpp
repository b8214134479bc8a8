/*
 * Checks the embedded resources in two layers: first the generated table, where a name is reduced
 * to a hash and compared with files in the source tree, then the resources functions that turn a
 * file name into bytes, text, an image or a typeface. The table lookup gives the reference pointer
 * and size that the later find tests are measured against. A failed lookup must return null and
 * also write 0 to the size, which is why the size often starts at -1. The last test installs a
 * process-wide extra lookup and has to remove it again before it ends.
 */
#include "TestPaths.h"
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "ui/EmbeddedResources.h"

namespace
{
// The lookup hash as the resource table defines it: h = 31 h + byte, each byte a
// signed 8-bit value, modulo 2^32.
juce::uint32 resourceHash (const char* name)
{
    // Unsigned arithmetic wraps on overflow, which gives the modulo 2^32 without undefined
    // behaviour. An empty name hashes to 0.
    juce::uint32 h = 0;
    for (auto* p = name; *p != 0; ++p)
        h = 31u * h + (juce::uint32) (juce::int32) (signed char) *p;
    return h;
}

// The path leads into the source tree, so these tests need that tree at run time. JUCE reports
// size 0 for a file that does not exist, so a missing file shows up as a size mismatch.
juce::File resourceFile (const char* name)
{
    return testpaths::sourceDir().getChildFile ("resources").getChildFile (name);
}

TEST (ResourceTable, EveryEntryIsFoundByItsHashWithItsFileSize)
{
    // Without this floor an empty table would pass, because the loop would check nothing.
    ASSERT_GE (BinaryData::namedResourceListSize, 5);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        // The two arrays run in parallel: index i is the identifier in one and the file it was
        // made from in the other.
        const char* identifier = BinaryData::namedResourceList[i];
        const char* fileName = BinaryData::originalFilenames[i];
        int size = -1;
        auto* data = BinaryData::getNamedResource (identifier, size);
        // The check must stop the test here, since data is dereferenced below.
        ASSERT_NE (data, nullptr) << identifier;
        EXPECT_EQ ((juce::int64) size, resourceFile (fileName).getSize()) << identifier;
        EXPECT_EQ (data[size], 0) << identifier << ": the array ends with a zero byte beyond its size";

        // No other identifier shares the hash, so every name resolves to its own resource.
        for (int j = 0; j < BinaryData::namedResourceListSize; ++j)
            if (j != i)
            {
                EXPECT_NE (resourceHash (identifier), resourceHash (BinaryData::namedResourceList[j]));
            }
    }
}

TEST (ResourceTable, AnyNameWithTheSameHashResolves)
{
    // The table compares hashes only: raising the first character by one and lowering
    // the second by 31 keeps the hash ("he" -> "iF"), so such a twin name resolves too.
    const juce::String twin = "iFlp_htm";
    // With the character codes: "he" gives 31 * 104 + 101 = 3325 and "iF" gives 31 * 105 + 70 =
    // 3325, so the equal rest of the name leads to equal hashes.
    ASSERT_EQ (resourceHash (twin.toRawUTF8()), resourceHash ("help_htm"));
    int size = 0, twinSize = 0;
    // Pointers are compared, not contents: both names must lead to the very same array.
    EXPECT_EQ (BinaryData::getNamedResource (twin.toRawUTF8(), twinSize), BinaryData::getNamedResource ("help_htm", size));
    EXPECT_EQ (twinSize, size);
}

// A null resolvesTo means that the file name must not be found.
struct LookupCase { const char* fileName; const char* resolvesTo; };
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; without it a failing case would be printed as raw bytes.
void PrintTo (const LookupCase& c, std::ostream* os) { *os << "\"" << c.fileName << "\""; }
class ResourceLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P (ResourceLookup, FileNameBecomesIdentifier)
{
    int size = -1;
    auto* data = resources::find (GetParam().fileName, size);
    if (GetParam().resolvesTo == nullptr)
    {
        EXPECT_EQ (data, nullptr) << GetParam().fileName;
        EXPECT_EQ (size, 0);
    }
    else
    {
        int expectedSize = 0;
        auto* expected = BinaryData::getNamedResource (GetParam().resolvesTo, expectedSize);
        // If the expected identifier were misspelt, both lookups could return null and the
        // comparison below would pass.
        ASSERT_NE (expected, nullptr);
        EXPECT_EQ (data, expected) << GetParam().fileName;
        EXPECT_EQ (size, expectedSize);
    }
}

INSTANTIATE_TEST_SUITE_P (Resources, ResourceLookup, ::testing::Values (
    LookupCase { "logo_Kel_680x219.png", "logo_Kel_680x219_png" },
    LookupCase { "LCD7segment.ttf", "LCD7segment_ttf" },
    LookupCase { "LCD7-segment.ttf", "LCD7segment_ttf" },     // hyphens are deleted
    LookupCase { "-help-.htm", "help_htm" },
    LookupCase { "help.htm", "help_htm" },
    LookupCase { "HELP.HTM", nullptr },                      // letter case matters
    LookupCase { "help_htm", "help_htm" },                   // already an identifier
    LookupCase { "missing.png", nullptr },
    LookupCase { "", nullptr }));

TEST (ResourceLookupRaw, NullAndEmptyNamesFindNothing)
{
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    // Set back to -1 so that the second call has to write the 0 itself.
    size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("", size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (ResourceContent, TextFilesAreCrLfAsciiAndReadWhole)
{
    for (auto* name : { "MainUI.xml", "help.htm" })
    {
        const auto text = resources::text (name);
        const auto onDisk = resourceFile (name).loadFileAsString();
        EXPECT_EQ (text, onDisk) << name;
        EXPECT_TRUE (text.endsWith ("\r\n")) << name;
        for (int i = 0; i < text.length(); ++i)
        {
            // ASSERT ends the test at the first bad character instead of reporting each one that
            // follows.
            ASSERT_LT ((int) text[i], 0x80) << name << " at " << i;
            if (text[i] == '\n')
            {
                // The index is tested first, so a line feed at position 0 fails without reading
                // text[-1].
                ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << name << ": bare LF at " << i;
            }
        }
    }
    // One function takes the table identifier and the other the file name; both must arrive at the
    // same text.
    EXPECT_EQ (resources::textForIdentifier ("MainUI_xml"), resources::text ("MainUI.xml"));
    EXPECT_TRUE (resources::text ("nothing.htm").isEmpty());
}

TEST (ResourceContent, PicturesAndFontDecode)
{
    const auto logo = resources::image ("logo_Kel_680x219.png");
    EXPECT_EQ (logo.getWidth(), 680);
    EXPECT_EQ (logo.getHeight(), 219);
    EXPECT_TRUE (logo.hasAlphaChannel());
    // Decoded once: the cache hands out the same pixels for the same resource.
    EXPECT_EQ (resources::image ("logo_Kel_680x219.png").getPixelData(), logo.getPixelData());

    const auto reel = resources::image ("reel_1024x1024.png");
    EXPECT_EQ (reel.getWidth(), 1024);
    EXPECT_EQ (reel.getHeight(), 1024);

    auto face = resources::typeface ("LCD7segment.ttf");
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "LCD7segment");

    // Every character the time-code display needs has a glyph with segments.
    juce::Font font (face);
    font.setHeight (100.0f);
    for (auto c : juce::String ("0123456789:.-"))
    {
        // A fresh arrangement for each character keeps an earlier outline from hiding a blank
        // glyph.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, juce::String::charToString (c), 0, 0);
        juce::Path outline;
        glyphs.createPath (outline);
        EXPECT_FALSE (outline.isEmpty()) << "character " << (char) c;
    }
    EXPECT_EQ (resources::typeface ("nothing.ttf"), nullptr);
}
} // namespace

TEST (ResourceExtraLookup, AnswersOnlyWhatTheTableDoesNotHoldUntilRemoved)
{
    // The array holds six bytes with its terminator; the lookup reports the five letters only. It
    // is static because find hands this pointer on to its caller.
    static const char extraBytes[] = "extra";
    juce::StringArray asked;
    // The lambda holds a reference to the local list asked, so it must not stay installed after
    // this test returns. That is also why the checks below are all EXPECT: a failing ASSERT would
    // return before the removal.
    resources::setExtraLookup ([&] (const juce::String& fileName, int& size) -> const char*
    {
        asked.add (fileName);
        // The size is set even when null is returned, so that the check on "other.png" proves find
        // resets it to 0.
        size = 5;
        return fileName == "test-only.png" ? extraBytes : nullptr;
    });

    int size = -1;
    EXPECT_EQ (resources::find ("test-only.png", size), extraBytes);   // the name as written
    EXPECT_EQ (size, 5);
    EXPECT_EQ (resources::find ("other.png", size), nullptr);
    EXPECT_EQ (size, 0);                                                // no size without bytes

    int embeddedSize = 0;
    const auto* embedded = BinaryData::getNamedResource ("help_htm", embeddedSize);
    EXPECT_EQ (resources::find ("help.htm", size), embedded);          // the table comes first
    EXPECT_EQ (size, embeddedSize);
    EXPECT_EQ (resources::find ("", size), nullptr);
    // Neither "help.htm", which the table answered, nor the empty name was passed to the extra
    // lookup.
    EXPECT_EQ (asked, juce::StringArray ({ "test-only.png", "other.png" }));

    resources::setExtraLookup ({});
    EXPECT_EQ (resources::find ("test-only.png", size), nullptr);
    EXPECT_EQ (size, 0);
}
