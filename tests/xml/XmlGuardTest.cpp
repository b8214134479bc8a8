// What the XML guard lets through to JUCE's reader and what it refuses, for the
// layout, the settings files and the saved device set-up alike.

#include "xml/XmlGuard.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using xmlguard::Refusal;

std::string repeated (const std::string& piece, int times)
{
    std::string s;
    s.reserve (piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// n elements open inside each other, then closed.
std::string nested (int n)
{
    return repeated ("<a>", n) + repeated ("</a>", n);
}

// A layout whose main window holds the given text.
std::string inWindow (const std::string& inside)
{
    return "<Product Width=\"300\" Height=\"200\"><MainWindow>" + inside + "</MainWindow></Product>";
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

struct GuardCase
{
    const char* name;
    std::string text;
    Refusal refusal;
};

class XmlGuardRefusal : public ::testing::TestWithParam<GuardCase>
{
};

std::ostream& operator<< (std::ostream& os, const GuardCase& c) { return os << c.name; }
}   // namespace

TEST_P (XmlGuardRefusal, RefusesWhatTheReaderMishandles)
{
    const auto& c = GetParam();
    EXPECT_STREQ (xmlguard::nameOf (xmlguard::check (c.text.data(), c.text.size())), xmlguard::nameOf (c.refusal));

    // A juce::String re-encodes malformed UTF-8 as it is made, so those cases are
    // bytes only; the others read the same through either door.
    if (c.refusal != Refusal::malformedUtf8)
    {
        const auto text = juce::String::fromUTF8 (c.text.data(), (int) c.text.size());
        EXPECT_STREQ (xmlguard::nameOf (xmlguard::check (text)), xmlguard::nameOf (c.refusal));
        if (c.refusal != Refusal::none)
        {
            EXPECT_EQ (xmlguard::parse (text), nullptr);
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    Texts, XmlGuardRefusal,
    ::testing::Values (
        // Nesting: JUCE's reader recurses once per open element.
        GuardCase { "nested_at_the_limit", nested (xmlguard::maxNestingDepth), Refusal::none },
        GuardCase { "nested_past_the_limit", nested (xmlguard::maxNestingDepth + 1), Refusal::nestedTooDeep },
        GuardCase { "deep_layout", "<Product Width=\"300\" Height=\"200\">" + repeated ("<a>", 200000), Refusal::nestedTooDeep },
        // Quoted "/>" and comments must not hide the nesting.
        GuardCase { "deep_behind_quoted_close", repeated ("<a x=\"/>\">", 200000), Refusal::nestedTooDeep },
        GuardCase { "deep_behind_comments", repeated ("<a x='/>' y=\"'\"><!-- </a> -->", 200000), Refusal::nestedTooDeep },
        GuardCase { "deep_settings_file", declaration + "<PROPERTIES><VALUE name=\"filterState\">" + repeated ("<a>", 60000), Refusal::nestedTooDeep },
        GuardCase { "many_self_closed", "<a>" + repeated ("<b/>", 200000) + "</a>", Refusal::none },
        // The nesting the reader meets, not the one the text shows: a tag it ends at a
        // stray quote or other unexpected character holds no content, and a loose '&'
        // makes it skip ahead to the next ';', over closing tags too.
        GuardCase { "deep_behind_stray_quotes", declaration + "<PROPERTIES><VALUE name=\"filterState\">" + repeated ("<a>", 500) + "<'>" + repeated ("<a>", 1000), Refusal::nestedTooDeep },
        GuardCase { "stray_characters_close_tags", repeated ("<a \"><b $>", 5000), Refusal::none },
        GuardCase { "deep_behind_entity_in_value", repeated ("<a x=\"&q\"y;\" >", 5000), Refusal::nestedTooDeep },
        GuardCase { "deep_behind_entity_in_content", repeated ("<a>&z</a>;", 5000), Refusal::nestedTooDeep },
        GuardCase { "many_elements_with_references", "<a>" + repeated ("<b x=\"&amp;&#38;&#x26;\">&lt;&quot;</b>", 5000) + "</a>", Refusal::none },
        GuardCase { "within_limit_with_every_construct",
                    "<a>" + repeated ("<b x='/>'><!-- <c> --><![CDATA[<d>]]><?pi <e> ?>", 500) + repeated ("</b>", 500) + "text</a>",
                    Refusal::none },

        // Inside an element, text after a processing instruction makes the reader loop forever.
        GuardCase { "instruction_then_text", inWindow ("<?pi?>text"), Refusal::instructionBeforeText },
        GuardCase { "instructions_comments_then_text", inWindow (" <?a?> <!-- c --> <?b?> x"), Refusal::instructionBeforeText },
        GuardCase { "instruction_then_entity", inWindow ("<?x?>&amp;"), Refusal::instructionBeforeText },
        GuardCase { "instructions_then_text_then_close", inWindow ("<?pi?>\n<?pi?>t"), Refusal::instructionBeforeText },
        GuardCase { "instruction_in_comment", inWindow ("<!-- <?x?> text -->"), Refusal::none },
        GuardCase { "instruction_in_comment_after_element", inWindow ("<Panel Name=\"p\"/> <!-- <?x?>t -->"), Refusal::none },
        GuardCase { "instruction_in_cdata", inWindow ("<![CDATA[<?x?>text]]>"), Refusal::none },
        GuardCase { "instruction_then_element", "<Product Width=\"300\" Height=\"200\"><?top?><MainWindow><?pi?> <!-- c --> <Panel Name=\"p\"/></MainWindow></Product>", Refusal::none },
        // Only right after a tag's '>' is the reader known to be in content. After an
        // attribute name it takes the '<' that opens the section as an error and goes
        // on in content just after it; and since it skips comments inside tags too, a
        // comment after a comment may be in a tag. All are refused.
        GuardCase { "cdata_after_attribute_name", inWindow ("<Panel Name=\"p\" Max<![CDATA[<?y?>more]]></Panel>"), Refusal::instructionBeforeText },
        GuardCase { "comment_after_attribute_name", inWindow ("<Panel Name=\"p\" Max<!-- <?y?>more --></Panel>"), Refusal::instructionBeforeText },
        GuardCase { "comment_after_comment", inWindow ("<!-- a --><!-- <?x?>t --> <Panel Name=\"p\"/>"), Refusal::instructionBeforeText },
        GuardCase { "comment_then_instruction", inWindow ("<!-- c --><?x?>t"), Refusal::instructionBeforeText },
        GuardCase { "cdata_then_instruction", inWindow ("<![CDATA[ ]]><?x?> t"), Refusal::instructionBeforeText },
        // A quote in the comment: were the reader in an attribute value there, the
        // instruction would be markup to it.
        GuardCase { "quote_in_comment", inWindow ("<Panel Name=\"<!--\"/><?x?>t<!-- -->"), Refusal::instructionBeforeText },
        GuardCase { "settings_instruction_in_element", declaration + "<PROPERTIES><?x?>C</PROPERTIES>", Refusal::instructionBeforeText },
        GuardCase { "settings_declaration_only", declaration + "<PROPERTIES>\n  <VALUE name=\"x\" val=\"1\"/>\n</PROPERTIES>\n", Refusal::none },

        // The entities a document type declares expand into markup, recursively.
        GuardCase { "document_type", "<!DOCTYPE a [<!ENTITY e \"<a>&e;</a>\">]><a>&e;</a>", Refusal::documentType },

        // A character reference cut off by the end makes the reader step past the text.
        GuardCase { "reference_cut_off_hex", "<A>t&#x", Refusal::cutOffCharacterReference },
        GuardCase { "reference_cut_off_decimal", "<A>&amp;&#12", Refusal::cutOffCharacterReference },
        GuardCase { "reference_cut_off_in_layout", "<Product Width=\"300\" Height=\"200\"><MainWindow>&#x", Refusal::cutOffCharacterReference },
        GuardCase { "reference_complete", "<A>&#12;</A>", Refusal::none },

        // Malformed UTF-8 makes the reader run past the end of its buffer.
        GuardCase { "utf8_sound", "<A x=\"caf\xC3\xA9 \xF0\x9F\x98\x80\"/>", Refusal::none },
        GuardCase { "utf8_lead_byte_at_end", "<PROPERTIES>\xFF", Refusal::malformedUtf8 },
        GuardCase { "utf8_truncated_sequence", "<A>a\xE2\x82", Refusal::malformedUtf8 },
        GuardCase { "utf8_stray_continuation", "<A>\x86</A>", Refusal::malformedUtf8 },
        GuardCase { "utf8_overlong", "<A>\xC0\xAF</A>", Refusal::malformedUtf8 },
        GuardCase { "utf8_surrogate", "<A>\xED\xA0\x80</A>", Refusal::malformedUtf8 },
        GuardCase { "utf8_above_unicode", "<A>\xF4\x90\x80\x80</A>", Refusal::malformedUtf8 }),
    testsupport::CaseName());
// clang-format on

// What the guard lets through is parsed as JUCE parses it.
TEST (XmlGuardParse, SoundTextParsesAsJuceParsesIt)
{
    const auto text = juce::String (declaration) + nested (xmlguard::maxNestingDepth).c_str();
    auto element = xmlguard::parse (text);
    ASSERT_NE (element, nullptr);
    int depth = 0;
    for (auto* e = element.get(); e != nullptr; e = e->getFirstChildElement())
        ++depth;
    EXPECT_EQ (depth, xmlguard::maxNestingDepth);

    EXPECT_NE (xmlguard::parseIfTagMatches ("<properties/>", "PROPERTIES"), nullptr);
    EXPECT_EQ (xmlguard::parseIfTagMatches ("<OTHER/>", "PROPERTIES"), nullptr);
    EXPECT_EQ (xmlguard::parse ("<unclosed>"), nullptr);
}
