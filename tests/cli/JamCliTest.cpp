// tachyframe-cli's jam sync and user bits: user bits written by generate (hex and date)
// read back unchanged by decode --user-bits and check, and jam on a worn recording
// giving continuous clean code with the input's time and user bits.

#include "CliTestSupport.h"
#include "LtcSignal.h"
#include "MtcTimeline.h"
#include "TapeEdits.h"

#include <gtest/gtest.h>

#include <ltc.h>

#include <regex>
#include <sstream>

namespace
{
using namespace testsignals;

struct FrameLine
{
    long long sample = 0;
    std::string time, userBits;
};

// decode --user-bits's frame lines.
std::vector<FrameLine> frameLines (const std::string& output)
{
    // regex_match needs the whole line to fit, with exactly eight upper-case hex digits after ub=.
    // A line in another form is skipped without a report, so callers check how many lines came
    // back first.
    static const std::regex pattern ("^frame ([0-9]+) ([0-9:]+) fps=[0-9]+ rate=[0-9]+ level=-?[0-9.]+ ub=([0-9A-F]{8})$");
    std::vector<FrameLine> lines;
    std::istringstream in (output);
    for (std::string line; std::getline (in, line);)
    {
        std::smatch m;
        if (std::regex_match (line, m, pattern))
            lines.push_back ({ std::stoll (m[1]), m[2], m[3] });
    }
    return lines;
}

// A running frame number at 25 fps without drop-frame, so times can be compared by subtraction
// across a seconds boundary: 10:00:00:24 and 10:00:01:00 lie one apart.
int64_t labelOf (const std::string& time)
{
    const auto t = Timecode::fromTypedText (juce::String (time));
    return FrameCount::labelOf (t, 25, false);
}

// The user bits libltc writes for today's date and this machine's time zone.
std::string todaysDateBits()
{
    const auto now = juce::Time::getCurrentTime();
    // Minutes from UTC, signed. The sign is written apart and the digits come from the absolute
    // value: -12600 s gives -210, so 210 / 60 = 3 and 210 % 60 = 30 make "-0330".
    const int offset = now.getUTCOffsetSeconds() / 60;
    SMPTETimecode t {};
    std::snprintf (t.timezone, sizeof (t.timezone), "%c%02d%02d", offset < 0 ? '-' : '+', std::abs (offset) / 60 % 100,
                   std::abs (offset) % 60);
    t.years = (unsigned char) (now.getYear() % 100);
    t.months = (unsigned char) (now.getMonth() + 1);
    t.days = (unsigned char) now.getDayOfMonth();
    LTCFrame frame {};
    // LTC_USE_DATE has libltc encode the date and zone into the user bits. The time fields can
    // stay zero, as only the user bits are read back.
    ltc_time_to_frame (&frame, &t, LTC_TV_625_50, LTC_USE_DATE);
    char text[16];
    std::snprintf (text, sizeof (text), "%08lX", ltc_frame_get_user_bits (&frame));
    return text;
}

class JamCli : public clitest::FilesTest
{
};
}   // namespace

TEST_F (JamCli, UserBitsRoundTrip)
{
    struct Case
    {
        const char* option;
        std::string expected;
    };
    const Case cases[] = { { "1a2b3c4d", "1A2B3C4D" }, { "0", "00000000" }, { "FFFFFFFF", "FFFFFFFF" }, { "date", todaysDateBits() } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.option);
        // Each pass writes over the same file; the last one, with the date in its user bits, is
        // left for the plain decode after the loop.
        const auto ltc = path ("ub.wav");
        ASSERT_EQ (clitest::runCli ({ "generate", "--fps", "25", "--start", "10:00:00:00", "--seconds", "2",
                                      "--user-bits", c.option, ltc })
                       .status,
                   0);

        const auto decoded = clitest::runCli ({ "decode", "--user-bits", ltc });
        ASSERT_EQ (decoded.status, 0) << decoded.err;
        const auto lines = frameLines (decoded.out);
        // Two seconds at 25 fps are 50 frames. Without a minimum count, an empty list would pass
        // the loop below unseen.
        ASSERT_GT (lines.size(), 40u) << decoded.out.substr (0, 300);
        for (const auto& line : lines)
            ASSERT_EQ (line.userBits, c.expected) << line.time;

        const auto checked = clitest::runCli ({ "check", ltc });
        ASSERT_EQ (checked.status, 0) << checked.err;
        EXPECT_NE (checked.out.find ("user bits: constant " + c.expected), std::string::npos) << checked.out;
    }

    // Without the option decode's lines stay as they were.
    const auto plain = clitest::runCli ({ "decode", path ("ub.wav") });
    EXPECT_EQ (plain.out.find ("ub="), std::string::npos);
}

TEST_F (JamCli, JamRegeneratesWornCodeContinuously)
{
    // Split into nibbles with the lowest in user1: 5, 1, c, 0. decode prints the highest first,
    // hence 00000C15 below.
    const uint32_t reel = 0x00000c15u;
    LtcSignalOptions o;
    o.start = { 10, 0, 0, 0 };
    o.numFrames = 300;
    o.leadingSilence = 4800;
    // Every frame gets the same user bits before bad alters the minutes of frame 120. That frame
    // is 4 s and 20 frames in, so 10:00:04:20 goes out as 10:07:04:20, the time looked for below.
    o.damage = [reel, bad = wrongMinutes (120, 7)] (int i, LTCFrame& f) {
        uint32_t v = reel;
        f.user1 = v & 0xf;
        f.user2 = (v >> 4) & 0xf;
        f.user3 = (v >> 8) & 0xf;
        f.user4 = (v >> 12) & 0xf;
        f.user5 = f.user6 = f.user7 = f.user8 = 0;
        bad (i, f);
    };
    auto signal = wow (makeLtc (o), 0.002, 0.5);
    addHiss (signal, 26.0, 5);
    // Taken after the wow, which moves the frames, and copied before the dropouts, so both cuts
    // are placed from one list.
    const auto frames = signal.frames;
    // Starting 500 samples in puts each cut inside a frame. At 48 kHz and 25 fps, 1920 samples are
    // one frame and 28800 are 15.
    for (auto [frame, samples] : { std::pair { 60, 1920 }, std::pair { 200, 28800 } })
        dropout (signal, frames[(size_t) frame].firstSample + 500, frames[(size_t) frame].firstSample + 500 + samples);

    const auto in = writeWav ("worn.wav", signal.samples);
    const auto out = path ("clean.wav");
    const auto jam = clitest::runCli ({ "jam", in, out });
    ASSERT_EQ (jam.status, 0) << jam.err;

    // As long as the input, stereo.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (out)));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) signal.samples.size());
    EXPECT_EQ (reader->numChannels, 2u);

    const auto decoded = clitest::runCli ({ "decode", "--user-bits", out });
    const auto lines = frameLines (decoded.out);
    // The comparison with the frame before needs lines to work on; 300 frames went in.
    ASSERT_GT (lines.size(), 280u);
    for (size_t i = 1; i < lines.size(); ++i)
    {
        SCOPED_TRACE (lines[i].time);
        EXPECT_EQ (labelOf (lines[i].time), labelOf (lines[i - 1].time) + 1) << "continuous over the dropouts";
        EXPECT_NE (lines[i].time, "10:07:04:20") << "the bad frame is not regenerated";
        EXPECT_EQ (lines[i].userBits, "00000C15");
    }
    EXPECT_EQ (lines.front().time.substr (0, 2), "10") << "the input's time, not a start offset";
}
