// tachyframe-cli check: recordings made from the generator with known faults, each with
// the findings it must give; the picture at the pixels of a dropout and a break; bad input.

#include "CliTestSupport.h"
#include "LtcCheck.h"
#include "LtcPlot.h"
#include "LtcSignal.h"
#include "TapeEdits.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>

namespace
{
using namespace testsignals;
using clitest::runCli;

// Builds one take whose length is given in seconds but made in whole frames: 4 s at 25 fps is 100
// frames, labelled 01:00:00:00 to 01:00:03:24 from a start of one hour. The tables below expect
// the last label read to be one frame short of that, 01:00:03:23, so a new case must allow for it.
// The damage callback gets the frame's index within this take, not within a splice.
LtcSignal code (Rate rate, Timecode start, double seconds, std::function<void (int, LTCFrame&)> damage = {})
{
    LtcSignalOptions o;
    o.rate = rate;
    o.start = start;
    // Rounding, not truncation, keeps a take of one frame whole: 0.04 s at 25 fps must give 1 even
    // if the product lands just under it.
    o.numFrames = (int) std::lround (seconds * framesPerSecond (rate));
    o.damage = std::move (damage);
    return makeLtc (o);
}

// Splices by appending samples only. The result keeps the frame table of the left take, so frame
// indices passed to silenced() after a splice can reach only the first take, and frames of the
// second are not listed at all.
LtcSignal operator+ (LtcSignal a, const LtcSignal& b)
{
    a.samples.insert (a.samples.end(), b.samples.begin(), b.samples.end());
    return a;
}

// Frames [from, to) of the signal replaced by silence.
LtcSignal silenced (LtcSignal s, size_t from, size_t to)
{
    // The end index is exclusive, so the last frame silenced is to - 1, and its lastSample is
    // inclusive, hence the + 1. The call needs to to be at least 1 and no more than the number of
    // frames listed, since neither index is checked. Frames 50 to 75 at 25 fps blank the samples
    // from 2.0 s to 3.0 s.
    std::fill (s.samples.begin() + s.frames[from].firstSample, s.samples.begin() + s.frames[to - 1].lastSample + 1, 0.0f);
    return s;
}

// Recordings are written as 24-bit mono WAV files at 48 kHz.
class CheckFiles : public clitest::FilesTest
{
protected:
    // Returns a value, so it can't use ASSERT, which needs a void function. A failed run is
    // recorded and the caller goes on with whatever parsed, which is a void var when the output
    // was not JSON; callers that index into arrays test for that themselves.
    juce::var checkJson (const juce::String& wav)
    {
        const auto r = runCli ({ "check", "--json", wav });
        EXPECT_EQ (r.status, 0) << r.err;
        return juce::JSON::parse (juce::String (r.out));
    }
};

// One recording and its report. The starts and durations of dropouts are parallel lists, as are
// the kinds and times of breaks: the loops index the second list with the size of the first, so
// both of a pair must have the same length.
struct Expected
{
    const char* name;
    // A function rather than a signal, so that each recording is made only when its case runs and
    // is freed before the next.
    std::function<LtcSignal()> make;
    // Labels in the order they are read, so for a reversed take the first is the higher one.
    const char* first;
    const char* last;
    const char* direction;
    // The count of the code's frame labels, 30 for 29.97 code as well; the label and the measured
    // rate tell the two apart.
    int codeFps;
    bool dropFrame;
    const char* label;
    // Frames per second as they pass on the recording, so speed is included: 25 fps code played 4
    // % fast measures 26.
    double measuredFps;
    // Relative to the rate named by the label, not to the whole number in codeFps: 24 fps code
    // slowed by 1000/1001 is labelled 23.976 and so runs at 1.0.
    double speed;
    std::vector<double> dropoutStarts;      // seconds
    std::vector<double> dropoutDurations;   // seconds
    std::vector<const char*> breakKinds;
    std::vector<double> breakTimes;         // seconds
};
} // namespace

// Each case goes through the command line and a real WAV file, so the decoder, the analyser and
// the JSON writer are tested together. A midnight wrap, skipped drop-frame labels and a change of
// direction must give no break. The repeat case ends its first take on 01:00:01:24 and starts the
// second on the same label; the backward case falls from 01:00:06:24 to 01:00:02:00.
TEST_F (CheckFiles, FindingsOfRecordingsWithKnownFaults)
{
    // clang-format off
    const std::vector<Expected> cases = {
        { "clean 25", [] { return code (Rate::fps25, { 1, 0, 0, 0 }, 4); },
          "01:00:00:00", "01:00:03:23", "forward", 25, false, "25", 25.0, 1.0, {}, {}, {}, {} },
        { "splice of two takes", [] { return code (Rate::fps25, { 1, 0, 0, 0 }, 3) + code (Rate::fps25, { 5, 0, 0, 0 }, 2); },
          "01:00:00:00", "05:00:01:23", "forward", 25, false, "25", 25.0, 1.0, {}, {}, { "jump" }, { 3.0 } },
        { "a second of silence, code runs on", [] { return silenced (code (Rate::fps25, { 2, 0, 0, 0 }, 4), 50, 75); },
          "02:00:00:00", "02:00:03:23", "forward", 25, false, "25", 25.0, 1.0, { 2.0 }, { 1.04 }, {}, {} },
        { "midnight wrap", [] { return code (Rate::fps24, { 23, 59, 58, 0 }, 4); },
          "23:59:58:00", "00:00:01:22", "forward", 24, false, "24", 24.0, 1.0, {}, {}, {}, {} },
        { "29.97 drop-frame minutes", [] { return code (Rate::fps30df, { 0, 0, 58, 0 }, 4); },
          "00:00:58;00", "00:01:02;00", "forward", 30, true, "29.97 drop-frame", 29.97, 1.0, {}, {}, {}, {} },
        { "reverse", [] { return reversed (code (Rate::fps25, { 3, 0, 0, 0 }, 4)); },
          "03:00:03:24", "03:00:00:01", "reverse", 25, false, "25", 25.0, 1.0, {}, {}, {}, {} },
        { "forward, then back over the same code", [] { return code (Rate::fps25, { 3, 0, 0, 0 }, 2) + reversed (code (Rate::fps25, { 3, 0, 0, 0 }, 2)); },
          "03:00:00:00", "03:00:00:01", "mixed", 25, false, "25", 25.0, 1.0, {}, {}, {}, {} },
        { "varispeed +4 %", [] { return varispeed (code (Rate::fps25, { 4, 0, 0, 0 }, 5), 1.04); },
          "04:00:00:00", "04:00:04:23", "forward", 25, false, "25", 26.0, 1.04, {}, {}, {}, {} },
        { "shuttle at twice the speed (the decoder needs one frame to follow)", [] { return varispeed (code (Rate::fps25, { 4, 0, 0, 0 }, 8), 2.0); },
          "04:00:00:01", "04:00:07:23", "forward", 25, false, "25", 50.0, 2.0, {}, {}, {}, {} },
        { "23.976", [] { return varispeed (code (Rate::fps24, { 5, 0, 0, 0 }, 4), 1000.0 / 1001.0); },
          "05:00:00:00", "05:00:03:22", "forward", 24, false, "23.976", 23.976, 1.0, {}, {}, {}, {} },
        { "29.97 non-drop", [] { return varispeed (code (Rate::fps30, { 6, 0, 0, 0 }, 4), 1000.0 / 1001.0); },
          "06:00:00:00", "06:00:03:28", "forward", 30, false, "29.97", 29.97, 1.0, {}, {}, {}, {} },
        { "backward step", [] { return code (Rate::fps25, { 1, 0, 5, 0 }, 2) + code (Rate::fps25, { 1, 0, 2, 0 }, 2); },
          "01:00:05:00", "01:00:03:23", "forward", 25, false, "25", 25.0, 1.0, {}, {}, { "backward" }, { 2.0 } },
        { "repeated frames", [] { return code (Rate::fps25, { 1, 0, 0, 0 }, 2) + code (Rate::fps25, { 1, 0, 1, 24 }, 2); },
          "01:00:00:00", "01:00:03:22", "forward", 25, false, "25", 25.0, 1.0, {}, {}, { "repeat" }, { 2.0 } },
        // One frame with a label drop-frame code skips, between two in line: a damaged frame, not a break.
        { "drop-frame label that does not exist", [] { return code (Rate::fps30df, { 0, 0, 59, 0 }, 1) + code (Rate::fps30df, { 0, 1, 0, 2 }, 1, [] (int i, LTCFrame& f) { if (i == 0) f.frame_units = 0; }); },
          "00:00:59;00", "00:01:01;00", "forward", 30, true, "29.97 drop-frame", 29.97, 1.0, {}, {}, {}, {} },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto signal = c.make();
        const auto json = checkJson (writeWav ("take.wav", signal.samples));
        // A failed ASSERT leaves the whole test, so the cases after this one do not run; the
        // EXPECT lines below let the loop go on.
        ASSERT_TRUE (json.isObject());

        EXPECT_EQ (json["first"].toString(), c.first);
        EXPECT_EQ (json["last"].toString(), c.last);
        EXPECT_EQ (json["direction"].toString(), c.direction);
        EXPECT_EQ ((int) json["rate"]["code_fps"], c.codeFps);
        EXPECT_EQ ((bool) json["rate"]["drop_frame"], c.dropFrame);
        EXPECT_EQ (json["rate"]["label"].toString(), c.label);
        // Tight enough to tell 23.976 from 24 (0.024 apart) and 29.97 from 30 (0.03 apart), which
        // the code's own frame labels can't do.
        EXPECT_NEAR ((double) json["rate"]["measured_fps"], c.measuredFps, 0.004);
        EXPECT_NEAR ((double) json["speed"]["mean"], c.speed, 0.002);
        EXPECT_LE ((double) json["speed"]["min"], (double) json["speed"]["mean"]);
        EXPECT_GE ((double) json["speed"]["max"], (double) json["speed"]["mean"]);

        // getArray() gives null when the property is missing or is not an array, so this must be
        // settled before the size is read.
        const auto* dropouts = json["dropouts"].getArray();
        ASSERT_NE (dropouts, nullptr);
        EXPECT_EQ ((size_t) dropouts->size(), c.dropoutStarts.size()) << juce::JSON::toString (json["dropouts"]);
        // Bounded by the shorter list: a wrong count is already reported above, and the entries
        // both lists have are still compared without reading past either.
        for (size_t i = 0; i < std::min ((size_t) dropouts->size(), c.dropoutStarts.size()); ++i)
        {
            // A little more than one frame at 25 fps (0.04 s), so a finding may sit one frame off
            // but not two.
            EXPECT_NEAR ((double) (*dropouts)[(int) i]["start_s"], c.dropoutStarts[i], 0.05);
            EXPECT_NEAR ((double) (*dropouts)[(int) i]["duration_s"], c.dropoutDurations[i], 0.05);
        }

        const auto* breaks = json["breaks"].getArray();
        ASSERT_NE (breaks, nullptr);
        EXPECT_EQ ((size_t) breaks->size(), c.breakKinds.size()) << juce::JSON::toString (json["breaks"]);
        for (size_t i = 0; i < std::min ((size_t) breaks->size(), c.breakKinds.size()); ++i)
        {
            EXPECT_EQ ((*breaks)[(int) i]["kind"].toString(), c.breakKinds[i]);
            EXPECT_NEAR ((double) (*breaks)[(int) i]["at_s"], c.breakTimes[i], 0.05);
        }

        // The small margin lets minimum and maximum be equal, as they may be for code of constant
        // level.
        EXPECT_LT ((double) json["level_dbfs"]["min"], (double) json["level_dbfs"]["max"] + 1e-9);
    }
}

TEST_F (CheckFiles, UserBitsAreReadFromTheCode)
{
    // The eight groups print from user8 down to user1, so counting down from 8 in user1 gives the
    // readable string 12345678, and any swapped pair would show.
    const auto constant = code (Rate::fps25, { 1, 0, 0, 0 }, 2, [] (int, LTCFrame& f)
                                { f.user1 = 8, f.user2 = 7, f.user3 = 6, f.user4 = 5, f.user5 = 4, f.user6 = 3, f.user7 = 2, f.user8 = 1; });
    auto json = checkJson (writeWav ("constant.wav", constant.samples));
    EXPECT_TRUE ((bool) json["user_bits"]["constant"]);
    EXPECT_EQ (juce::JSON::toString (json["user_bits"]["values"], true), "[\"12345678\"]");

    // Frames 0 to 24 carry 0 and frames 25 to 49 carry 1. The list must then hold each distinct
    // value once, not one per frame, and the change appears in the last digit because user1 prints
    // last.
    const auto changing = code (Rate::fps25, { 1, 0, 0, 0 }, 2, [] (int i, LTCFrame& f) { f.user1 = (unsigned) (i / 25); });
    json = checkJson (writeWav ("changing.wav", changing.samples));
    EXPECT_FALSE ((bool) json["user_bits"]["constant"]);
    EXPECT_EQ (juce::JSON::toString (json["user_bits"]["values"], true), "[\"00000000\", \"00000001\"]");
}

// The code's level and signal-to-noise ratio as the reader measures them, and by how much
// the code is too quiet or too noisy for readers that slice the input as it comes.
TEST_F (CheckFiles, SaysWhenCodeIsTooQuietOrTooNoisy)
{
    struct Case
    {
        const char* name;
        // The gain is applied to code already at -6 dBFS, so -44 dB gives the -50 expected in the
        // quiet case.
        double gainDb, snrDb;
        double level, snr;           // expected, within 1.5 and 2.5 dB
        // Shortfalls, zero when the code is good enough and not negative when it is better. The
        // figures place the limits near -40 dBFS (code at -50 is 10 short) and near 14 dB of
        // signal to noise (12 is 2 short), within the tolerances.
        double tooQuiet, tooNoisy;   // expected, within 1.5 and 2.5 dB
    };
    // makeLtc writes code at -6 dBFS; below 10 dB the ratio reads a few dB high.
    for (const auto& c : { Case { "clean", 0.0, 40.0, -6.0, 40.0, 0.0, 0.0 },
                           Case { "quiet", -44.0, 30.0, -50.0, 30.0, 10.0, 0.0 },
                           Case { "noisy", 0.0, 10.0, -6.0, 12.0, 0.0, 2.0 } })
    {
        SCOPED_TRACE (c.name);
        auto take = code (Rate::fps25, { 1, 0, 0, 0 }, 4);
        attenuate (take, c.gainDb);
        addHiss (take, c.snrDb, 17);
        const auto json = checkJson (writeWav ("take.wav", take.samples));
        EXPECT_NEAR ((double) json["level_dbfs"]["median"], c.level, 1.5);
        EXPECT_NEAR ((double) json["snr_db"], c.snr, 2.5);
        EXPECT_NEAR ((double) json["too_quiet_db"], c.tooQuiet, 1.5);
        EXPECT_NEAR ((double) json["too_noisy_db"], c.tooNoisy, 2.5);
    }
}

TEST_F (CheckFiles, SummaryNamesEveryFinding)
{
    // The silence covers frames 25 to 49 of the first take, from 1.0 s to 2.0 s, and the splice
    // comes at 3.0 s, so the dropout and the break are well apart and must be counted separately.
    const auto take = silenced (code (Rate::fps25, { 1, 0, 0, 0 }, 3) + code (Rate::fps25, { 7, 0, 0, 0 }, 3), 25, 50);
    const auto r = runCli ({ "check", writeWav ("take.wav", take.samples) });
    ASSERT_EQ (r.status, 0) << r.err;
    // These patterns fix the spacing of the printed columns too. The blank after 25 keeps a longer
    // label that starts with 25 from matching.
    EXPECT_NE (r.out.find ("rate:      25 "), std::string::npos) << r.out;
    // The line break inside the pattern requires the finding to stand directly below its count.
    // The time stops at the tenth, so digits after it may vary.
    EXPECT_NE (r.out.find ("dropouts:  1\n  dropout at 0:00:01.0"), std::string::npos) << r.out;
    EXPECT_NE (r.out.find ("breaks:    1\n  jump at 0:00:03.0"), std::string::npos) << r.out;
    EXPECT_NE (r.out.find ("01:00:02:24 -> 07:00:00:00"), std::string::npos) << r.out;
}

TEST_F (CheckFiles, BlockSizeDoesNotChangeTheReport)
{
    // Silence applies to the first take alone, before the splice. The recording thus holds a
    // dropout, a break and a change of user bits, each of which makes the analysis carry state
    // from one block to the next.
    const auto take = silenced (code (Rate::fps30df, { 1, 0, 0, 0 }, 3), 30, 60) + code (Rate::fps30df, { 2, 0, 0, 0 }, 2, [] (int, LTCFrame& f) { f.user3 = 9; });
    const auto wav = writeWav ("take.wav", take.samples);
    const auto reference = runCli ({ "check", "--json", wav });
    ASSERT_EQ (reference.status, 0);
    // A bit of this code lasts about 20 samples (48000 / 29.97 / 80), so blocks of 7 cut through
    // single bits, while 1048576 takes the whole 240000 samples at once. The reports must match
    // the default block size character for character.
    for (const char* size : { "7", "4096", "1048576" })
    {
        SCOPED_TRACE (size);
        const auto r = runCli ({ "check", "--json", "--block-size", size, wav });
        EXPECT_EQ (r.out, reference.out);
    }
}

TEST_F (CheckFiles, NoTimecodeIsAFindingNotAnError)
{
    // Two seconds of 50 Hz hum at 0.3 of full scale: plainly audible, so the finding must come
    // from the lack of code and not from a quiet input.
    std::vector<float> hum (48000 * 2);
    for (size_t i = 0; i < hum.size(); ++i)
        hum[i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * (double) i / 48000.0);
    const auto wav = writeWav ("hum.wav", hum);

    const auto json = checkJson (wav);
    EXPECT_EQ ((int) json["frames"], 0);
    // A null, a missing property and an empty string all count as no first label.
    EXPECT_TRUE (json["first"].isVoid() || json["first"].isUndefined() || json["first"].toString().isEmpty());
    EXPECT_NEAR ((double) json["duration_s"], 2.0, 1e-9);
    // A JSON null parses to a void var, which is distinct from false; false would claim that the
    // user bits were read and changed.
    EXPECT_TRUE (json["user_bits"]["constant"].isVoid()) << "nothing read, so neither constant nor changing";

    const auto text = runCli ({ "check", wav });
    EXPECT_EQ (text.status, 0);
    EXPECT_NE (text.out.find ("no timecode"), std::string::npos) << text.out;
}

TEST_F (CheckFiles, PlotShowsTheDropoutAndTheBreak)
{
    // 1 s of code, 1 s of silence in which the code runs on, 2 s more, then a splice.
    const auto take = silenced (code (Rate::fps25, { 1, 0, 0, 0 }, 4), 25, 50) + code (Rate::fps25, { 9, 0, 0, 0 }, 2);
    const auto wav = writeWav ("take.wav", take.samples);
    const auto png = dir.getChildFile ("take.png");

    const auto r = runCli ({ "check", "--plot", png.getFullPathName(), wav });
    ASSERT_EQ (r.status, 0) << r.err;
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_GE (image.getWidth(), 1200);
    EXPECT_GE (image.getHeight(), 400);

    // The layout depends only on the duration; rebuild it for the same recording.
    LtcCheck::Report report;
    // Six seconds, the length of the file just written. The pixel positions below hold only while
    // the rebuilt layout gets the same duration as the picture did.
    report.durationSeconds = (double) take.samples.size() / 48000.0;
    const auto layout = LtcPlot::layoutFor (report);
    const int y = layout.level.getCentreY() + 3;

    // Compares each channel on its own; the channels are bytes, but the subtraction is done in
    // int, so a negative difference is not wrapped.
    auto near = [] (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    };
    // Near the top of the level panel at 0.5 s, inside clean code: the background against which
    // the dropout is judged.
    const auto panel = image.getPixelAt (layout.xForSeconds (0.5), layout.level.getY() + 2);
    // The middle of the silence between 1.0 s and 2.0 s, far from both edges, so a small shift of
    // its start or end does not move the sample off the mark.
    const auto dropout = image.getPixelAt (layout.xForSeconds (1.5), y);
    EXPECT_GT (dropout.getRed(), panel.getRed() + 60) << dropout.toString();
    // Red must also lead blue, so that a pixel that is merely brighter, such as white or grey,
    // does not pass for the dropout mark.
    EXPECT_GT (dropout.getRed(), dropout.getBlue() + 40) << dropout.toString();
    const auto speedDropout = image.getPixelAt (layout.xForSeconds (1.5), layout.speed.getY() + 3);
    EXPECT_GT (speedDropout.getRed(), speedDropout.getBlue() + 40) << speedDropout.toString();

    // The splice falls at 4.0 s exactly, since the first take is 4 s long, and the mark must be in
    // this very column of both panels.
    EXPECT_TRUE (near (image.getPixelAt (layout.xForSeconds (4.0), y), LtcPlot::breakColour, 8))
        << image.getPixelAt (layout.xForSeconds (4.0), y).toString();
    EXPECT_TRUE (near (image.getPixelAt (layout.xForSeconds (4.0), layout.speed.getCentreY()), LtcPlot::breakColour, 8));

    // Where the code is clean there is neither.
    const auto clean = image.getPixelAt (layout.xForSeconds (3.0), y);
    // The tolerance is wider than the 8 used for a match, which makes this the stricter test: at
    // least one channel must differ from the break colour by more than 40.
    EXPECT_FALSE (near (clean, LtcPlot::breakColour, 40)) << clean.toString();
    EXPECT_LT (clean.getRed(), 120) << clean.toString();
}

TEST_F (CheckFiles, BadInputIsRefusedWithoutAPicture)
{
    // This and good.wav are the only files the test itself creates, which the count at the end
    // relies on.
    const auto notAudio = dir.getChildFile ("notes.wav");
    notAudio.replaceWithText ("this is not audio");
    const auto good = writeWav ("good.wav", code (Rate::fps25, { 1, 0, 0, 0 }, 1).samples);
    const auto png = path ("out.png");

    // Each list is wrong in one way: no recording or two of them, an input that is absent, not
    // audio or a directory, a block size that is zero, not a number or left out, a plot path that
    // is left out, empty, a directory or in a folder that does not exist, or an option refused
    // here. Where good.wav is the input, the refusal can't be blamed on the recording.
    const std::vector<juce::StringArray> cases = {
        { "check" },
        { "check", "--plot", png },
        { "check", "--plot", png, path ("absent.wav") },
        { "check", "--plot", png, notAudio.getFullPathName() },
        { "check", "--plot", png, dir.getFullPathName() },
        { "check", "--plot", png, "--block-size", "0", good },
        { "check", "--plot", png, "--block-size", "x", good },
        { "check", "--plot", png, "--block-size" },
        { "check", "--plot" },
        { "check", "--plot", "", good },
        { "check", "--plot", path ("no-such-dir/out.png"), good },
        { "check", "--plot", dir.getFullPathName(), good },
        { "check", "--plot", png, "--csv", good },
        { "check", "--plot", png, good, good },
    };

    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto r = runCli (args);
        EXPECT_EQ (r.status, 2);
        EXPECT_TRUE (r.out.empty()) << r.out;
        // Exactly one line on the error stream, and nothing on standard output, so a script never
        // takes a partial report for a result.
        EXPECT_EQ (std::count (r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE (juce::File (png).exists());
    }
    // Still just the two inputs: no refused run may leave a picture or a temporary file under any
    // name, not only under out.png.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 2);
}

// Memory: what the analyser keeps does not depend on how many frames it has seen.
TEST (CheckAnalyser, KeepsNothingPerFrame)
{
    const double rate = 48000.0;
    const int64_t hour = (int64_t) rate * 3600;
    LtcCheck::Analyser analyser (rate, hour);
    LtcCheck::Frame f;
    f.level = -6.0;
    for (int64_t i = 0; i < 25 * 3600; ++i)
    {
        const int64_t n = i;
        // At 25 fps an hour is 90000 frames and a minute 1500, so frame 90 is 00:00:03:15.
        f.time = { (int) (n / 90000), (int) (n / 1500 % 60), (int) (n / 25 % 60), (int) (n % 25) };
        // The last sample of the frame, inclusive: a frame lasts 48000 / 25 = 1920 samples, so the
        // first ends at 1919.
        f.endSample = (i + 1) * 1920 - 1;
        // Cycles through 100 levels from -6.0 down to -15.9 dB. Their median lies between the 50th
        // and 51st, at -10.95, and the tolerance of 0.06 below accepts either neighbour.
        f.level = -6.0 - (double) (i % 100) * 0.1;
        analyser.add (f);
    }
    const auto r = analyser.finish();
    EXPECT_EQ (r.frames, 25 * 3600);
    EXPECT_TRUE (r.breaks.empty());
    EXPECT_TRUE (r.dropouts.empty());
    EXPECT_EQ (r.plot.columns, LtcCheck::Analyser::defaultPlotColumns);
    // One entry per second of the hour and one more, so this list grows with the duration and not
    // with the 90000 frames.
    EXPECT_EQ (r.speedPerSecond.size(), 3601u);
    EXPECT_NEAR (r.levelMedian, -6.0 - 4.95, 0.06);
    // Compared almost exactly, unlike the median, so the minimum has to be kept as given and not
    // rounded to a step.
    EXPECT_DOUBLE_EQ (r.levelMin, -6.0 - 9.9);
    EXPECT_NEAR (r.speedMean, 1.0, 1e-9);
}

// The analyser alone, on frames made up here: timecode arithmetic at the edges of the day
// and of drop-frame minutes, and long dropouts.
namespace
{
// The frame with the given count since midnight, as drop-frame or plain code labels it.
LtcCheck::Frame frameAt (int64_t index, int fps, bool dropFrame, int64_t endSample)
{
    LtcCheck::Frame f;
    if (dropFrame)
    {
        // Two labels are skipped in nine minutes of every ten: 10 * 1800 - 18 = 17982 frames in
        // ten minutes, 1800 - 2 = 1798 in a minute that skips.
        const int64_t perTenMinutes = 17982, perMinute = 1798;
        const int64_t tens = index / perTenMinutes, rest = index % perTenMinutes;
        // Adds the skipped labels back so that plain division by 30 works below. Frame 1799 gains
        // nothing and reads 00:00:59;29; frame 1800 gains 2 * (1798 / 1798) = 2 and reads
        // 00:01:00;02. Frame 17982 gains 18 for a full ten minutes and reads 00:10:00;00. Valid
        // only with fps 30.
        index += 18 * tens + (rest > 1 ? 2 * ((rest - 2) / perMinute) : 0);
    }
    f.time = { (int) (index / fps / 3600 % 24), (int) (index / fps / 60 % 60), (int) (index / fps % 60), (int) (index % fps),
               dropFrame };
    f.endSample = endSample;
    f.level = -6.0;
    return f;
}

// For plain 25 fps code only; the sample position is irrelevant to the label.
std::string labelText (int64_t index)
{
    return frameAt (index, 25, false, 0).time.toSmpteString();
}
} // namespace

TEST (CheckAnalyser, TimecodeArithmetic)
{
    struct Case
    {
        const char* name;
        int fps;
        bool dropFrame;
        int64_t firstIndex;
        int64_t gapAfter;      // frame count after which the gap starts (-1: none)
        double gapFrames;      // frames of time without a frame
        // Added to the one frame of normal progress and the gap: 0 means the code kept pace with
        // time, -1 makes the next label the same again (a repeat), and -2 makes it one lower
        // (backward).
        int64_t codeSkip;      // frames the code skips beyond the gap
        size_t dropouts;
        std::vector<std::string> breaks;
    };
    // A day is 144 spans of ten minutes: 144 * 17982 = 2589408 frames, fewer than the 2592000 of
    // plain 30 fps code.
    const int64_t dfDay = 2589408, dfTenMinutes = 17982;
    const Case cases[] = {
        { "drop-frame midnight", 30, true, dfDay - 40, -1, 0, 0, 0, {} },
        { "a dropped minute", 30, true, 1798 - 20, -1, 0, 0, 0, {} },
        { "a minute of ten that drops nothing", 30, true, dfTenMinutes - 20, -1, 0, 0, 0, {} },
        { "25 fps midnight", 25, false, 25 * 86400 - 30, -1, 0, 0, 0, {} },
        { "ten seconds without a frame, code runs on", 25, false, 90000, 100, 250, 0, 1, {} },
        { "ten seconds without a frame, then a jump", 25, false, 90000, 100, 250, 25, 1, { "jump" } },
        { "one missing frame is a dropout", 25, false, 90000, 100, 1, 0, 1, {} },
        { "two missing frames are", 24, false, 90000, 100, 2, 0, 1, {} },
        { "code steps back a frame", 30, false, 90000, 100, 0, -1, 0, { "repeat" } },
        { "code steps back two", 30, false, 90000, 100, 0, -2, 0, { "backward" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Drop-frame labels count 30 to the second, but the frames pass at 29.97, so each lasts
        // about 1601.6 samples rather than 1600.
        const double rate = 48000.0, length = rate / (c.dropFrame ? 29.97 : c.fps);
        LtcCheck::Analyser analyser (rate, (int64_t) (rate * 30));
        int64_t index = c.firstIndex;
        // Kept as a double and cut to a whole sample only when handed over, so the fraction of a
        // frame's length does not add up to drift over 300 frames.
        double end = length - 1;
        const int64_t day = c.dropFrame ? dfDay : (int64_t) c.fps * 86400;
        for (int i = 0; i < 300; ++i)
        {
            analyser.add (frameAt (index % day, c.fps, c.dropFrame, (int64_t) end));
            int64_t step = 1;
            double elapsed = length;
            if (i == c.gapAfter)
            {
                // Label and time advance separately: a gap of 250 frames moves both by ten extra
                // seconds and is a dropout alone, while a skip of 25 on top moves only the label
                // and must give a jump as well.
                step += (int64_t) c.gapFrames + c.codeSkip;
                elapsed += c.gapFrames * length;
            }
            index += step;
            end += elapsed;
        }
        const auto r = analyser.finish();
        EXPECT_EQ (r.dropouts.size(), c.dropouts);
        std::vector<std::string> kinds;
        for (const auto& b : r.breaks)
            kinds.push_back (b.kind + " " + b.from + " " + b.to);
        ASSERT_EQ (kinds.size(), c.breaks.size()) << ::testing::PrintToString (kinds);
        for (size_t i = 0; i < kinds.size(); ++i)
            EXPECT_EQ (kinds[i].substr (0, kinds[i].find (' ')), c.breaks[i]);
        EXPECT_EQ (r.codeFps, c.fps);
        EXPECT_EQ (r.dropFrame, c.dropFrame);
    }
}

// A frame out of line between two frames in line with each other is one damaged frame;
// two in a row are the code breaking and coming back.
TEST_F (CheckFiles, DamagedFramesAreNotBreaks)
{
    struct Case
    {
        const char* name;
        std::function<LtcSignal()> make;
        // Each entry is a pair. In the third case the stray frame 05:00:00:00 sits where
        // 01:00:02:00 belongs, and the take after it resumes at 01:00:02:01, so its neighbours are
        // in line. In the fourth, two stray frames are in line with each other, so leaving and
        // returning are both breaks.
        std::vector<std::vector<std::string>> damaged;   // decoded, expected
        std::vector<double> damagedTimes;                // seconds
        std::vector<const char*> breakKinds;
    };
    // clang-format off
    const Case cases[] = {
        { "minutes wrong in one frame", [] { return code (Rate::fps25, { 10, 0, 0, 0 }, 4, wrongMinutes (50, 7)); },
          { { "10:07:02:00", "10:00:02:00" } }, { 2.0 }, {} },
        { "drop-frame label that does not exist", [] { return code (Rate::fps30df, { 0, 0, 59, 0 }, 1) + code (Rate::fps30df, { 0, 1, 0, 2 }, 1, [] (int i, LTCFrame& f) { if (i == 0) f.frame_units = 0; }); },
          { { "00:01:00;00", "00:01:00;02" } }, { 1.0 }, {} },
        { "one frame of another take", [] { return code (Rate::fps25, { 1, 0, 0, 0 }, 2) + code (Rate::fps25, { 5, 0, 0, 0 }, 0.04) + code (Rate::fps25, { 1, 0, 2, 1 }, 2); },
          { { "05:00:00:00", "01:00:02:00" } }, { 2.0 }, {} },
        { "two frames of another take", [] { return code (Rate::fps25, { 1, 0, 0, 0 }, 2) + code (Rate::fps25, { 5, 0, 0, 0 }, 0.08) + code (Rate::fps25, { 1, 0, 2, 2 }, 2); },
          {}, {}, { "jump", "backward" } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto json = checkJson (writeWav ("take.wav", c.make().samples));
        const auto* damaged = json["damaged_frames"].getArray();
        ASSERT_NE (damaged, nullptr);
        // Must stop on a wrong count, because the loop runs over the expected entries and would
        // index past a shorter report.
        ASSERT_EQ ((size_t) damaged->size(), c.damaged.size()) << juce::JSON::toString (json["damaged_frames"]);
        for (size_t i = 0; i < c.damaged.size(); ++i)
        {
            EXPECT_EQ ((*damaged)[(int) i]["decoded"].toString().toStdString(), c.damaged[i][0]);
            EXPECT_EQ ((*damaged)[(int) i]["expected"].toString().toStdString(), c.damaged[i][1]);
            EXPECT_NEAR ((double) (*damaged)[(int) i]["at_s"], c.damagedTimes[i], 0.05);
        }
        const auto* breaks = json["breaks"].getArray();
        ASSERT_NE (breaks, nullptr);
        ASSERT_EQ ((size_t) breaks->size(), c.breakKinds.size()) << juce::JSON::toString (json["breaks"]);
        for (size_t i = 0; i < c.breakKinds.size(); ++i)
            EXPECT_EQ ((*breaks)[(int) i]["kind"].toString(), c.breakKinds[i]);
        // A damaged frame still takes up its time on the recording, so it must not be reported as
        // missing.
        EXPECT_EQ (json["dropouts"].getArray()->size(), 0);
    }
}

// A NaN in a recording is silence to every command that reads one: the output is the
// output for the same recording with zeros in its place.
TEST_F (CheckFiles, NanIsSilence)
{
    const auto signal = code (Rate::fps25, { 1, 0, 0, 0 }, 3);
    auto withZeros = signal.samples, withNans = signal.samples;
    // From 1.0 s for 0.3 s, which is 7.5 frames of 1920 samples, so the gap ends in the middle of
    // a frame.
    for (size_t i = 48000; i < 48000 + 14400; ++i)
    {
        withZeros[i] = 0.0f;
        withNans[i] = std::numeric_limits<float>::quiet_NaN();
    }
    // Integer samples can't hold a NaN, so the usual 24-bit file would not carry one to the
    // reader.
    const clitest::WavFormat floatWav { 48000.0, 1, 32 };
    const auto zeros = writeWav ("zeros.wav", withZeros, floatWav);
    const auto nans = writeWav ("nans.wav", withNans, floatWav);

    for (const auto& command : { juce::StringArray { "decode", "--mtc" }, juce::StringArray { "check", "--json" } })
    {
        SCOPED_TRACE (command[0]);
        auto args = command;
        args.add (zeros);
        const auto reference = runCli (args);
        // Without this, two runs that fail alike would compare equal and pass.
        ASSERT_EQ (reference.status, 0) << reference.err;
        // Replaces the path added last. The outputs are compared whole, so they may not depend on
        // the file's name.
        args.set (args.size() - 1, nans);
        const auto r = runCli (args);
        ASSERT_EQ (r.status, 0) << r.err;
        EXPECT_EQ (r.out, reference.out);
    }
}

// The analyser alone: a frame out of line is held until the next frame judges it, in
// either direction of play; with nothing after it, it is a break.
TEST (CheckAnalyser, OneFrameOutOfLine)
{
    struct Case
    {
        const char* name;
        bool reverse;
        int wrongFrame;        // which of the 200 frames reads 10 minutes on
        bool impossibleTime;   // ... or reads a minute no code has
        size_t damaged, breaks;
    };
    const Case cases[] = {
        { "forward, mid-take", false, 120, false, 1, 0 },
        { "reverse, mid-take", true, 120, false, 1, 0 },
        { "the last frame", false, 199, false, 0, 1 },
        { "minute 65, mid-take", false, 120, true, 1, 0 },
        { "minute 65, reverse", true, 120, true, 1, 0 },
        { "minute 65, the last frame", false, 199, true, 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double rate = 48000.0;
        LtcCheck::Analyser analyser (rate, (int64_t) (rate * 10));
        for (int i = 0; i < 200; ++i)
        {
            const bool wrong = i == c.wrongFrame;
            // Label 90000 is one hour at 25 fps. In reverse the labels fall while time still runs
            // on, so frame 120 carries 90080, or 01:00:03:05, instead of 90120, or 01:00:04:20.
            // The wrong one is 15000 frames, ten minutes, higher.
            const int64_t index = 90000 + (c.reverse ? 200 - i : i) + (wrong && ! c.impossibleTime ? 25 * 600 : 0);
            auto f = frameAt (index, 25, false, (int64_t) (i + 1) * 1920 - 1);
            // Set by hand, because frameAt() takes minutes modulo 60 and can't make this value.
            if (wrong && c.impossibleTime)
                f.time.minutes = 65;
            f.reverse = c.reverse;
            analyser.add (f);
        }
        // With the wrong frame last, no later frame can judge it, so finish() has to settle it as
        // a break.
        const auto r = analyser.finish();
        EXPECT_EQ (r.damagedFrames.size(), c.damaged);
        EXPECT_EQ (r.breaks.size(), c.breaks);
        EXPECT_TRUE (r.dropouts.empty());
        if (! r.damagedFrames.empty())
        {
            // The decoded text is compared only for times labelText() can produce; minute 65 is
            // not among them.
            if (! c.impossibleTime)
            {
                EXPECT_EQ (r.damagedFrames[0].decoded, labelText (90000 + (c.reverse ? 80 : 120) + 25 * 600));
            }
            EXPECT_EQ (r.damagedFrames[0].expected, labelText (90000 + (c.reverse ? 80 : 120)));
            // The report gives the start of the frame, 120 * 0.04 = 4.8 s, though the analyser is
            // handed only its last sample, about 4.84 s; the 1 ms tolerance separates the two.
            EXPECT_NEAR (r.damagedFrames[0].atSeconds, 120 * 0.04, 1e-3);
        }
    }
}
