// The Timecode value: its text forms, typed start offsets (short forms, separators,
// limits, text that is not a timecode) and the MIDI Time Code rate code of a rate.

#include "Timecode.h"

#include <ltc.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace
{
//==============================================================================
TEST (TimecodeText, FormsAtEveryRate)
{
    struct FormCase
    {
        // Only a label for the failure trace. What makes a case drop-frame is the fifth value of
        // its time.
        const char* rate;
        Timecode time;
        const char* text;        // the panel's form
        const char* smpteText;   // ';' before the frames for drop-frame code
    };
    // In drop-frame code minute 1 begins at frame 2, since numbers 0 and 1 are skipped there, so
    // 00:01:00:02 is a real label. Its two forms differ only in the last separator. Minute 0 skips
    // nothing, so frame 0 stands.
    const FormCase cases[] = {
        { "24", { 23, 59, 59, 23 }, "23:59:59:23", "23:59:59:23" },
        { "25", { 1, 2, 3, 24 }, "01:02:03:24", "01:02:03:24" },
        { "30", { 10, 0, 0, 29 }, "10:00:00:29", "10:00:00:29" },
        { "30df", { 0, 1, 0, 2, true }, "00:01:00:02", "00:01:00;02" },
        { "30df", { 0, 0, 0, 0, true }, "00:00:00:00", "00:00:00;00" },
        { "any", { 0, 0, 0, 0 }, "00:00:00:00", "00:00:00:00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.rate) + " " + c.text);
        EXPECT_EQ (c.time.toString(), c.text);
        EXPECT_EQ (c.time.toSmpteString(), c.smpteText);
    }
}

TEST (TimecodeText, SmpteFieldsKeepTheirPlaces)
{
    // Four different values, so two swapped fields would show.
    const Timecode time { 1, 2, 3, 4 };
    const auto s = time.toSmpte();
    EXPECT_EQ (s.hours, 1);
    EXPECT_EQ (s.mins, 2);
    EXPECT_EQ (s.secs, 3);
    EXPECT_EQ (s.frame, 4);
    EXPECT_EQ (Timecode::fromSmpte (s), time);
    // libltc's SMPTETimecode has no drop-frame field, so the flag has to travel beside it as the
    // second argument.
    EXPECT_EQ (Timecode::fromSmpte (s, true), (Timecode { 1, 2, 3, 4, true }));
}

//==============================================================================
struct TypedCase
{
    const char* input;
    // Two digits a field and colons, whatever was typed. It serves as the expected text and, read
    // as digits, as the four expected numbers.
    const char* normalised;
};

class TypedTimecode : public ::testing::TestWithParam<TypedCase> {};

// Both forms: the value read from the text, and the in-place form that rewrites the
// text and the four numbers.
TEST_P (TypedTimecode, ParsesLimitsAndRewrites)
{
    const auto c = GetParam();
    // No defaults are passed, so fields the text leaves out have to come back as zero.
    const auto read = Timecode::fromTypedText (c.input);
    EXPECT_EQ (read.toString(), c.normalised);
    EXPECT_FALSE (read.dropFrame);

    // A fresh String, because the parser overwrites it. The four zeros are its defaults and also
    // receive its results.
    juce::String text (c.input);
    int h = 0, m = 0, s = 0, f = 0;
    parseTypedTimecode (text, h, m, s, f);
    EXPECT_EQ (text, juce::String (c.normalised));
    // Formatting the numbers like the text ties both outputs together: a limit applied to one but
    // not the other fails here.
    EXPECT_EQ (juce::String::formatted ("%02d:%02d:%02d:%02d", h, m, s, f), juce::String (c.normalised));
}

// Groups fill from the right: 2.15.12 is 2 minutes, 15 seconds, 12 frames. Each field stops at 23,
// 59, 59 or 29 and carries nothing over, so 12:34 gives frame 29 and 24:00:00:00 gives hour 23. A
// fifth group is ignored. An empty group ends the reading: 1::2 keeps only the 1, as frames, and
// .5 gives zero. Eleven nines, too large for a 32-bit int, still end at 29.
INSTANTIATE_TEST_SUITE_P (Texts, TypedTimecode,
                          ::testing::Values (TypedCase { "2.0", "00:00:02:00" },
                                             TypedCase { "2.15.12", "00:02:15:12" },
                                             TypedCase { "23.59.50.0", "23:59:50:00" },
                                             TypedCase { "10", "00:00:00:10" },
                                             TypedCase { "", "00:00:00:00" },
                                             TypedCase { "1:2", "00:00:01:02" },
                                             TypedCase { "12:34", "00:00:12:29" },
                                             TypedCase { "123", "00:00:00:29" },
                                             TypedCase { ".5", "00:00:00:00" },
                                             TypedCase { "1::2", "00:00:00:01" },
                                             TypedCase { "99.99.99.99", "23:59:59:29" },
                                             TypedCase { "24:00:00:00", "23:00:00:00" },
                                             TypedCase { "0:60:0:0", "00:59:00:00" },
                                             TypedCase { "0.0.60.0", "00:00:59:00" },
                                             TypedCase { "1:2:3:4:5", "01:02:03:04" },
                                             TypedCase { "30", "00:00:00:29" },
                                             TypedCase { "01:00:00:00", "01:00:00:00" },
                                             TypedCase { "99999999999", "00:00:00:29" },
                                             TypedCase { "::::", "00:00:00:00" }),
                          [] (const auto& testInfo)
                          {
                              // GoogleTest needs unique, non-empty names of letters, digits and
                              // underscores. The index provides for both: the empty text becomes
                              // 4_ and 1:2 becomes 5_1c2.
                              std::string name = std::to_string (testInfo.index) + "_";
                              for (const char* c = testInfo.param.input; *c != 0; ++c)
                                  name += std::isdigit ((unsigned char) *c) ? *c : (*c == ':' ? 'c' : 'd');
                              return name;
                          });

// Numbers the text does not mention keep what the caller passed in, limited like the rest.
TEST (TypedTimecodeDefaults, UnmentionedFieldsKeepTheirValues)
{
    EXPECT_EQ (Timecode::fromTypedText ("5.6", { 7, 8, 0, 0 }).toString(), "07:08:05:06");
    // Hour 30 becomes 23 and minute 70 becomes 59, while second 9 is in range and stays. The lone
    // 5 replaces frame 0.
    EXPECT_EQ (Timecode::fromTypedText ("5", { 30, 70, 9, 0 }).toString(), "23:59:09:05");

    juce::String text ("5.6");
    // These go in as defaults and come out as results, so the 7 and 8 must also appear in the
    // rewritten text.
    int h = 7, m = 8, s = 0, f = 0;
    parseTypedTimecode (text, h, m, s, f);
    EXPECT_EQ (text, "07:08:05:06");
    EXPECT_EQ (h, 7);
    EXPECT_EQ (m, 8);
}

//==============================================================================
TEST (MtcRateCode, OfEveryCount)
{
    struct RateCodeCase
    {
        int fps;
        bool dropFrame;
        // The code to return when the count has none of its own.
        int otherwise;
        int expected;
    };
    // Wherever a code exists, otherwise differs from expected, so handing back the fallback by
    // mistake would fail. A plain 29 is not taken for 30: it keeps the 2 it was given.
    const RateCodeCase cases[] = {
        { 24, false, 3, 0 },
        { 25, false, 3, 1 },
        { 30, false, 0, 3 },
        { 30, true, 0, 2 },
        // Drop-frame code is code 2 whatever its count, even before the count is known.
        { 0, true, 1, 2 },
        { 25, true, 1, 2 },
        // Counts without a code keep the one given.
        { 0, false, 1, 1 },
        { 23, false, 3, 3 },
        { 29, false, 2, 2 },
    };

    for (const auto& c : cases)
    {
        // The count alone does not name a case: 0, 25 and 30 each appear with and without
        // drop-frame.
        SCOPED_TRACE (std::to_string (c.fps) + (c.dropFrame ? " df" : "") + " otherwise " + std::to_string (c.otherwise));
        EXPECT_EQ (mtcRateCodeFor (c.fps, c.dropFrame, c.otherwise), c.expected);
    }
}
} // namespace
