/*
 * Pins down how the text of layout attributes becomes integers, numbers, booleans, colours, token
 * lists and show or hide decisions. Most rules follow one pattern: a case struct pairs a text with
 * its result, PrintTo names the case in failure output, and a parameterised test runs the parser
 * over the table below it. Malformed text is not an error in these rules; it gives zero, false or
 * whatever could be read before the bad part. The attribute tests add the difference between a
 * missing attribute and an empty one, and the last test feeds the parsers very long input.
 */
#include <gtest/gtest.h>

#include "ui/LayoutValues.h"

#include <limits>

namespace
{
// The text is a plain literal that is converted to a juce::String when the parser is called.
struct IntCase { const char* text; int expected; };
void PrintTo (const IntCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }
class IntegerRule : public ::testing::TestWithParam<IntCase> {};

// Leading blanks are skipped, one minus sign is accepted, and reading stops at the first character
// that is not a digit. So "12.9" stops at the point and gives 12, and "0x1F" stops at the x and
// gives 0.
TEST_P (IntegerRule, ReadsLeadingDecimalDigits)
{
    EXPECT_EQ (layout::parseInteger (GetParam().text), GetParam().expected) << "text: \"" << GetParam().text << "\"";
}

// The two twenty-digit cases do not fit an int and must stop at its limits instead of wrapping
// round.
INSTANTIATE_TEST_SUITE_P (Layout, IntegerRule, ::testing::Values (
    IntCase { "42", 42 },
    IntCase { "  -17", -17 },
    IntCase { "\t8px", 8 },
    IntCase { "+5", 0 },            // a plus sign is not part of the format
    IntCase { "12.9", 12 },
    IntCase { "abc", 0 },
    IntCase { "", 0 },
    IntCase { "-", 0 },
    IntCase { "0x1F", 0 },
    IntCase { "1000000000", 1000000000 },
    IntCase { "99999999999999999999", std::numeric_limits<int>::max() },
    IntCase { "-99999999999999999999", std::numeric_limits<int>::min() }));

struct NumberCase { const char* text; double expected; };
void PrintTo (const NumberCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }
class NumberRule : public ::testing::TestWithParam<NumberCase> {};

// Unlike the integer rule, this one accepts a plus sign: "+2.5" is 2.5 here, while "+5" is 0
// there.
TEST_P (NumberRule, ReadsLeadingDecimalNumber)
{
    // The comparison allows a few units in the last place, so a parser need not round exactly as
    // the compiler does.
    EXPECT_DOUBLE_EQ (layout::parseNumber (GetParam().text), GetParam().expected) << "text: \"" << GetParam().text << "\"";
}

// Digits may be missing on one side of the point but not on both: ".5" and "3." are numbers, "."
// is 0. In "2.5E-1x" the exponent gives 2.5 / 10 = 0.25 and the x ends the number. The results
// stay finite: the words nan and inf give 0, and an exponent that is too large gives the largest
// double of that sign.
INSTANTIATE_TEST_SUITE_P (Layout, NumberRule, ::testing::Values (
    NumberCase { "1.0", 1.0 },
    NumberCase { "0.7", 0.7 },
    NumberCase { "-72", -72.0 },
    NumberCase { "+2.5", 2.5 },
    NumberCase { " 15", 15.0 },
    NumberCase { ".5", 0.5 },
    NumberCase { "3.", 3.0 },
    NumberCase { "1e3", 1000.0 },
    NumberCase { "2.5E-1x", 0.25 },
    NumberCase { "7e", 7.0 },          // an exponent without digits is not part of the number
    NumberCase { "12abc", 12.0 },
    NumberCase { "abc", 0.0 },
    NumberCase { "", 0.0 },
    NumberCase { ".", 0.0 },
    NumberCase { "nan", 0.0 },
    NumberCase { "inf", 0.0 },
    NumberCase { "1e999", std::numeric_limits<double>::max() },
    NumberCase { "-1e999", std::numeric_limits<double>::lowest() }));

struct BoolCase { const char* text; bool expected; };
void PrintTo (const BoolCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }
class BooleanRule : public ::testing::TestWithParam<BoolCase> {};

// The rest of the word is not looked at. T, Y and 1 mean true, with the letters in either case, so
// "on" is false because of its o, and "2" is false although it is not zero.
TEST_P (BooleanRule, FirstNonBlankCharacterDecides)
{
    EXPECT_EQ (layout::parseBoolean (GetParam().text), GetParam().expected) << "text: \"" << GetParam().text << "\"";
}

INSTANTIATE_TEST_SUITE_P (Layout, BooleanRule, ::testing::Values (
    BoolCase { "True", true }, BoolCase { "true", true }, BoolCase { "yes", true },
    BoolCase { "Y", true }, BoolCase { "1", true }, BoolCase { "  t", true },
    BoolCase { "False", false }, BoolCase { "no", false }, BoolCase { "0", false },
    BoolCase { "", false }, BoolCase { "on", false }, BoolCase { "2", false }));

TEST (BooleanAttribute, AbsentGivesTheDefaultButEmptyIsFalse)
{
    juce::XmlElement e ("X");
    // The attribute exists but has no text, which is a different case from one that is absent.
    e.setAttribute ("Empty", "");
    EXPECT_TRUE (layout::readBool (&e, "Missing", true));
    EXPECT_FALSE (layout::readBool (&e, "Missing", false));
    // The default of true is not used here, because the empty text is parsed and has no character
    // that means true.
    EXPECT_FALSE (layout::readBool (&e, "Empty", true));
    EXPECT_TRUE (layout::readBool (nullptr, "Anything", true));   // no element: defaults
}

struct ColourCase { const char* text; juce::uint32 expected; };
void PrintTo (const ColourCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }
class ColourRule : public ::testing::TestWithParam<ColourCase> {};

// Each hex digit moves the value four bits to the left and fills the low four; other characters
// are skipped. The prefix "0x" needs no special handling, since its 0 adds nothing and its x is
// skipped.
TEST_P (ColourRule, TakesEveryHexDigitInOrder)
{
    EXPECT_EQ (layout::parseColour (GetParam().text).getARGB(), GetParam().expected) << "text: \"" << GetParam().text << "\"";
}

// For "red" the digits e and d give 14 * 16 + 13 = 237, which is 0xED. In "123456789" the ninth
// digit pushes the leading 1 out of the 32 bits.
INSTANTIATE_TEST_SUITE_P (Layout, ColourRule, ::testing::Values (
    ColourCase { "0xFF404044", 0xFF404044u },
    ColourCase { "FF404044", 0xFF404044u },
    ColourCase { "#FF404044", 0xFF404044u },
    ColourCase { "0xff404044", 0xFF404044u },
    ColourCase { "", 0x00000000u },
    ColourCase { "red", 0x000000EDu },          // only e and d are hex digits
    ColourCase { "0x80000000", 0x80000000u },
    ColourCase { "FF 40 40 44", 0xFF404044u },
    ColourCase { "123456789", 0x23456789u },   // low 32 bits kept
    ColourCase { "0xFFE01010", 0xFFE01010u }));

TEST (ColourAttribute, DefaultsAndOptionalColours)
{
    juce::XmlElement e ("X");
    e.setAttribute ("Empty", "");
    e.setAttribute ("Set", "#80102030");
    // The default is given as text and goes through the same colour format.
    EXPECT_EQ (layout::readColour (&e, "Missing", "0xFFFFFFFF").getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (layout::readColour (&e, "Empty", "0xFFFFFFFF").getARGB(), 0u);   // present but empty: transparent
    EXPECT_EQ (layout::readColour (&e, "Missing").getARGB(), 0u);
    // The optional form treats absent and empty alike, so a caller can leave a colour untouched in
    // both cases; readColour turns the empty text into transparent black.
    EXPECT_FALSE (layout::readOptionalColour (&e, "Missing").has_value());
    EXPECT_FALSE (layout::readOptionalColour (&e, "Empty").has_value());
    // Reading through an empty optional is undefined behaviour, so the test has to stop here if
    // there is no value.
    ASSERT_TRUE (layout::readOptionalColour (&e, "Set").has_value());
    EXPECT_EQ (layout::readOptionalColour (&e, "Set")->getARGB(), 0x80102030u);
}

struct TokenCase { const char* text; std::vector<const char*> expected; };
void PrintTo (const TokenCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }
class TokenListRule : public ::testing::TestWithParam<TokenCase> {};

// Every white-space character outside quotes ends a token, so two in a row leave an empty token
// between them and a trailing one leaves an empty token at the end. Quotation marks stay in the
// token.
TEST_P (TokenListRule, SplitsAtWhiteSpaceKeepingQuotedRuns)
{
    const auto tokens = layout::parseTokenList (GetParam().text);
    // The sizes must agree before the loop, because JUCE returns an empty string for an index out
    // of range and a missing token could pass for an empty one.
    ASSERT_EQ ((size_t) tokens.size(), GetParam().expected.size()) << "text: \"" << GetParam().text << "\"";
    for (size_t i = 0; i < GetParam().expected.size(); ++i)
        EXPECT_EQ (tokens[(int) i], juce::String (GetParam().expected[i])) << "token " << i;
}

// In "a\tb\r\nc" the carriage return ends b and the line feed ends an empty token, which gives
// four tokens. A quoted run that is never closed extends to the end of the text.
INSTANTIATE_TEST_SUITE_P (Layout, TokenListRule, ::testing::Values (
    TokenCase { "", {} },
    TokenCase { "Standalone", { "Standalone" } },
    TokenCase { "Standalone Mac", { "Standalone", "Mac" } },
    TokenCase { "Standalone  Mac", { "Standalone", "", "Mac" } },
    TokenCase { "Mac ", { "Mac", "" } },
    TokenCase { " Mac", { "", "Mac" } },
    TokenCase { "a\tb\r\nc", { "a", "b", "", "c" } },
    TokenCase { "\"two words\" x", { "\"two words\"", "x" } },
    TokenCase { "a\"b c\"d e", { "a\"b c\"d", "e" } },
    TokenCase { "\"open run", { "\"open run" } }));

struct RestrictionCase { const char* showIf; const char* hideIf; const char* environment; bool built; };
void PrintTo (const RestrictionCase& c, std::ostream* os) { *os << "ShowIf \"" << c.showIf << "\" HideIf \"" << c.hideIf << "\" in \"" << c.environment << "\""; }
class RestrictionRule : public ::testing::TestWithParam<RestrictionCase> {};

// An empty ShowIf admits everything; otherwise one of its tokens must occur somewhere in the
// environment text. A HideIf token that occurs there then excludes the item, even if ShowIf
// admitted it.
TEST_P (RestrictionRule, ShowIfThenHideIfWhichWins)
{
    const auto& c = GetParam();
    EXPECT_EQ (layout::restrictionAllows (c.showIf, c.hideIf, c.environment), c.built)
        << "ShowIf \"" << c.showIf << "\" HideIf \"" << c.hideIf << "\" in \"" << c.environment << "\"";
}

// The empty tokens matter here: "Plugin  Other" splits into "Plugin", "" and "Other", and the
// empty one is contained in any text, even an empty environment.
INSTANTIATE_TEST_SUITE_P (Layout, RestrictionRule, ::testing::Values (
    RestrictionCase { "", "", "", true },
    RestrictionCase { "Standalone", "", "Standalone ", true },
    RestrictionCase { "Standalone", "", "", false },
    RestrictionCase { "", "Mac", "Standalone Mac ", false },
    RestrictionCase { "", "Mac", "Standalone ", true },
    RestrictionCase { "Standalone", "Standalone", "Standalone ", false },
    RestrictionCase { "Plugin Standalone", "", "Standalone ", true },
    RestrictionCase { "standalone", "", "Standalone ", false },       // case-sensitive
    RestrictionCase { "Plugin  Other", "", "", true },                 // two spaces: an empty token occurs
    RestrictionCase { "Plugin ", "", "", true },                       // trailing space: the same
    RestrictionCase { "alone", "", "Standalone ", true }));            // a substring is enough

// In C++ the plain cast is undefined for NaN and for values outside the int range, so those need
// results of their own: the nearest limit, or 0 for NaN. Other values are cut towards zero, so
// -2.9 gives -2 and not -3.
TEST (Truncation, BehavesLikeACastWithoutUndefinedBehaviour)
{
    EXPECT_EQ (layout::truncateToInt (0.7), 0);
    EXPECT_EQ (layout::truncateToInt (-2.9), -2);
    EXPECT_EQ (layout::truncateToInt (1e300), std::numeric_limits<int>::max());
    EXPECT_EQ (layout::truncateToInt (-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ (layout::truncateToInt (std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST (CommaSplit, KeepsEmptyPieces)
{
    EXPECT_EQ (layout::splitAtCommas ("0x80000000,6,3,3"), juce::StringArray ({ "0x80000000", "6", "3", "3" }));
    EXPECT_EQ (layout::splitAtCommas ("a,,b"), juce::StringArray ({ "a", "", "b" }));
    // An empty text still gives one empty piece, whereas parseTokenList gives no token at all for
    // it.
    EXPECT_EQ (layout::splitAtCommas (""), juce::StringArray ({ "" }));
}
} // namespace

namespace
{
TEST (LongValues, AreReadWithoutQuadraticCost)
{
    // A quadratic reader would take minutes on these; they must take milliseconds.
    const std::string digits (2000000, '7');
    // Two million digits exceed both types by far, so the limits are expected, as in the short
    // overflow cases.
    EXPECT_EQ (layout::parseInteger (juce::String (digits)), std::numeric_limits<int>::max());
    EXPECT_EQ (layout::parseNumber (juce::String (digits)), std::numeric_limits<double>::max());

    std::string words;
    for (int i = 0; i < 200000; ++i)
        words += "word ";
    // Each of the 200000 words is followed by a space, and the last space leaves one more, empty
    // token.
    EXPECT_EQ (layout::parseTokenList (juce::String (words)).size(), 200001);
    // 500000 commas separate 500001 empty pieces.
    EXPECT_EQ (layout::splitAtCommas (juce::String (std::string (500000, ','))).size(), 500001);
}
} // namespace
