// Typed start offsets: short forms, separators, limits, and text that is not a timecode.

#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace
{
struct TextCase
{
    const char* input;
    const char* normalised;
};

class TimecodeText : public ::testing::TestWithParam<TextCase> {};

TEST_P (TimecodeText, ParsesLimitsAndRewrites)
{
    const auto c = GetParam();
    // The parser writes the normalised form back into this String, so it needs its own copy of the
    // input.
    juce::String text (c.input);
    int h = 0, m = 0, s = 0, f = 0;
    // Called on the class, so the test needs no editor object. The zeros passed in are what fields
    // missing from the text fall back to.
    PluginProjectAudioProcessorEditor::ParseTimecodeText (text, h, m, s, f);
    EXPECT_EQ (text, juce::String (c.normalised));
    // The numbers must agree with the rewritten text, not just be in range.
    EXPECT_EQ (juce::String::formatted ("%02d:%02d:%02d:%02d", h, m, s, f), juce::String (c.normalised));
}

INSTANTIATE_TEST_SUITE_P (Texts, TimecodeText,
                          ::testing::Values (TextCase { "2.0", "00:00:02:00" },
                                             TextCase { "2.15.12", "00:02:15:12" },
                                             TextCase { "23.59.50.0", "23:59:50:00" },
                                             TextCase { "10", "00:00:00:10" },
                                             TextCase { "", "00:00:00:00" },
                                             TextCase { "1:2", "00:00:01:02" },
                                             TextCase { "12:34", "00:00:12:29" },
                                             TextCase { "123", "00:00:00:29" },
                                             TextCase { ".5", "00:00:00:00" },
                                             TextCase { "1::2", "00:00:00:01" },
                                             TextCase { "99.99.99.99", "23:59:59:29" },
                                             TextCase { "1:2:3:4:5", "01:02:03:04" },
                                             TextCase { "30", "00:00:00:29" },
                                             TextCase { "01:00:00:00", "01:00:00:00" },
                                             TextCase { "99999999999", "00:00:00:29" },
                                             TextCase { "::::", "00:00:00:00" }),
                          [] (const auto& testInfo) {
                              // The index keeps names apart and non-empty. Separators become
                              // letters because a test name cannot hold them: 2.0 turns into
                              // 0_2d0.
                              std::string name = std::to_string (testInfo.index) + "_";
                              for (const char* c = testInfo.param.input; *c != 0; ++c)
                                  name += std::isdigit ((unsigned char) *c) ? *c : (*c == ':' ? 'c' : 'd');
                              return name;
                          });

// Numbers the text does not mention keep what the caller passed in.
TEST (TimecodeTextDefaults, UnmentionedFieldsKeepTheirValues)
{
    juce::String text ("5.6");
    // Hours and minutes start away from zero, so a parser that cleared them first would fail. The
    // 5 and 6 land in seconds and frames.
    int h = 7, m = 8, s = 0, f = 0;
    PluginProjectAudioProcessorEditor::ParseTimecodeText (text, h, m, s, f);
    EXPECT_EQ (text, "07:08:05:06");
}
} // namespace
