// tachyframe-cli: generate -> decode round trips, output format, and refusals of bad input.

#include "CliTestSupport.h"
#include "LtcSignal.h"
#include "MtcReceiver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace
{
using clitest::runCli;

// Returns the matching lines in their order in the text. rfind with position 0 looks at the start
// of the line alone, so a word later in the line doesn't count. Callers pass the prefix with its
// trailing space, as in "mtc ", so that a longer word with the same beginning doesn't match.
// getline takes the newline off, which lets regex_match test a whole line.
std::vector<std::string> linesStartingWith (const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        if (line.rfind (prefix, 0) == 0)
            lines.push_back (line);
    return lines;
}

// Gives the tests below the scratch directory and the WAV writer they share. Sample numbers
// expected in them rest on the 48 kHz of wav16: a 25 fps frame is 48000 / 25 = 1920 samples.
class CliFiles : public clitest::FilesTest
{
protected:
    // The recordings these tests decode are 16-bit mono WAV files at 48 kHz.
    static constexpr clitest::WavFormat wav16 { 48000.0, 1, 16 };
};
} // namespace

// One rate to generate and decode. start is the text typed on the command line and firstFrame is
// how the decoder must print it: "2.15.12" has three fields, so the hours are the ones left out
// and it comes back as 00:02:15:12.
struct RoundTrip
{
    const char* fps;
    const char* start;
    const char* firstFrame;
    // Holds both numbers because fps alone can't tell 30 from 30df: both print fps=30, and rate=3
    // or rate=2 makes the difference.
    const char* rateField;
};

TEST_F (CliFiles, GenerateThenDecodeEveryRate)
{
    // Two starts sit just before a rollover. At 24 fps, 23:59:59:20 reaches midnight after four
    // frames; at 30df, 00:00:59:00 passes into minute 1, where drop-frame counting goes from
    // 00:00:59:29 to 00:01:00:02.
    const RoundTrip cases[] = {
        { "24", "23.59.59.20", "23:59:59:20", "fps=24 rate=0" },
        { "25", "01:00:00:00", "01:00:00:00", "fps=25 rate=1" },
        { "30", "2.15.12", "00:02:15:12", "fps=30 rate=3" },
        { "30df", "00:00:59:00", "00:00:59:00", "fps=30 rate=2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fps);
        // The name is the same for each rate, so from the second case on generate has to replace
        // the file of the case before.
        const auto wav = path ("out.wav");
        // At 44100 Hz a 24 fps frame lasts 1837.5 samples, so every other frame starts between two
        // samples and the generator can't work with a whole frame length.
        const auto gen = runCli ({ "generate", "--fps", c.fps, "--start", c.start, "--seconds", "3", "--rate", "44100", wav });
        ASSERT_EQ (gen.status, 0) << gen.err;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // Without the registration above no format is known and createReaderFor returns null. The
        // caller owns the reader it gets, hence the unique_ptr.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (wav)));
        ASSERT_NE (reader, nullptr);
        // The command line names neither a channel count nor a bit depth, so two channels and 24
        // bits are what generate writes on its own.
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        // The length follows the seconds asked for, 132300 samples, not whole frames: at 30df
        // three seconds hold about 89.9 frames, so the file ends inside one.
        EXPECT_EQ (reader->lengthInSamples, 3 * 44100);

        // 300 samples is less than a frame at each of these rates and divides none of them evenly,
        // so a frame spreads over several blocks and its edges fall at changing places in them.
        const auto dec = runCli ({ "decode", "--block-size", "300", "--mtc", wav });
        ASSERT_EQ (dec.status, 0) << dec.err;
        const auto frames = linesStartingWith (dec.out, "frame ");
        // The slowest case encodes 3 * 24 = 72 frames, so more than 60 leaves room for some
        // without a line at the ends. It also makes front() and back() below valid.
        ASSERT_GT (frames.size(), 60u);

        const std::regex format (R"(frame (\d+) (\d\d:\d\d:\d\d:\d\d) fps=(\d+) rate=(\d) level=(-?\d+\.\d))");
        std::smatch m;
        ASSERT_TRUE (std::regex_match (frames.front(), m, format)) << frames.front();
        EXPECT_EQ (m[2].str(), c.firstFrame);
        // The expected rate is looked for in the last line; for the first line the pattern above
        // checks just the form of the rate fields.
        EXPECT_NE (frames.back().find (c.rateField), std::string::npos) << frames.back();

        // Lines come in sample order; the start is a locate: one full frame, then quarter frames.
        long long previous = -1;
        // Goes through the whole output, so frame and mtc lines must be in order among each other
        // too. Equal samples are allowed, and starting from -1 lets the first line be at sample 0.
        // A line whose second word is no number makes stoll throw, which fails the test.
        std::istringstream in (dec.out);
        for (std::string line; std::getline (in, line);)
        {
            const auto sample = std::stoll (line.substr (line.find (' ') + 1));
            EXPECT_GE (sample, previous) << line;
            previous = sample;
        }
        const auto mtc = linesStartingWith (dec.out, "mtc ");
        ASSERT_GE (mtc.size(), 2u);
        // A full frame is ten bytes, F0 7F 7F 01 01, then hours, minutes, seconds and frames, then
        // F7. A quarter frame is F1 and one byte with the piece number, 0 to 7, in its high digit,
        // hence [0-7] for that digit.
        EXPECT_TRUE (std::regex_match (mtc[0], std::regex (R"(mtc \d+ F0 7F 7F 01 01( [0-9A-F]{2}){4} F7)"))) << mtc[0];
        EXPECT_TRUE (std::regex_match (mtc[1], std::regex (R"(mtc \d+ F1 [0-7][0-9A-F])"))) << mtc[1];
    }
}

TEST_F (CliFiles, DecodeMonoFileAndFullFrames)
{
    testsignals::LtcSignalOptions o;
    o.start = { 10, 0, 0, 0 };
    const auto signal = testsignals::makeLtc (o);
    const auto wav = writeWav ("mono.wav", signal.samples, wav16);

    const auto dec = runCli ({ "decode", "--full-frame", "--mtc", wav });
    ASSERT_EQ (dec.status, 0) << dec.err;
    const auto frames = linesStartingWith (dec.out, "frame ");
    // One encoded frame gets no line. It isn't the first, which the next check finds at the top of
    // the output.
    ASSERT_EQ (frames.size(), signal.frames.size() - 1);
    // A frame line carries the sample at which the frame ended: the first frame covers samples 0
    // to 1919. The 22 characters compared stop after the time, before the rate and level.
    EXPECT_EQ (frames[0].substr (0, 22), "frame 1919 10:00:00:00");
    // Each message names the frame that begins at its sample: the one after the frame
    // that ended. The first frame only starts the count, and the second confirms it;
    // the last frame's message names the frame after the file's end.
    const auto mtc = linesStartingWith (dec.out, "mtc ");
    ASSERT_EQ (mtc.size(), frames.size() - 1);
    // 3840 is 2 * 1920, the start of the third frame, so the frames byte is 02. The byte 2A joins
    // rate and hours: rate code 1 (25 fps) shifted left by five bits is 20 hex, plus 0A for hour
    // 10.
    EXPECT_EQ (mtc[0], "mtc 3840 F0 7F 7F 01 01 2A 00 00 02 F7");
}

// decode --mtc prints a quarter-frame stream in which every sequence names the frame
// that begins at its piece 0, at every block size, and the pieces come evenly spaced.
// --artnet-dump: a packet at each encoded frame's first sample (within the decoder's
// placing), for every frame in order, bytes as ArtTimeCode lays them out.
TEST_F (CliFiles, ArtNetDumpHasAPacketAtEachFrameStart)
{
    using namespace testsignals;
    for (Rate rate : { Rate::fps24, Rate::fps25, Rate::fps30df, Rate::fps30 })
    {
        SCOPED_TRACE (rateName (rate));
        LtcSignalOptions o;
        o.rate = rate;
        // One second before minute 10, which the three seconds of code run into. Drop-frame skips
        // no numbers at a tenth minute, so 00:09:59:29 is followed by 00:10:00:00 at 30df as well.
        o.start = { 0, 9, 59, 0 };
        o.numFrames = (int) (framesPerSecond (rate) * 3);
        const auto signal = makeLtc (o);
        const auto wav = writeWav ("artnet.wav", signal.samples, wav16);

        const auto dec = runCli ({ "decode", "--artnet-dump", wav });
        ASSERT_EQ (dec.status, 0) << dec.err;
        const auto lines = linesStartingWith (dec.out, "artnet ");
        ASSERT_GT (lines.size(), (size_t) (framesPerSecond (rate) * 2));

        // The same codes as in the rate= field of the frame lines: 0 for 24, 1 for 25, 2 for 30df
        // and 3 for 30.
        const int type = rate == Rate::fps24 ? 0 : rate == Rate::fps25 ? 1
                                               : rate == Rate::fps30df ? 2
                                                                       : 3;
        // Index of the first encoded frame no packet has named yet. It lives outside the loop,
        // because the order of the packets is checked from one line to the next.
        size_t next = 0;
        for (const auto& line : lines)
        {
            std::istringstream in (line.substr (7));
            long long sample = 0;
            std::string time, typeField, speedField;
            in >> sample >> time >> typeField >> speedField;
            std::vector<int> bytes;
            for (std::string hex; in >> hex;)
                bytes.push_back (std::stoi (hex, nullptr, 16));
            // Has to be an ASSERT: the checks below index up to bytes[18], so a shorter packet
            // must end the test here.
            ASSERT_EQ (bytes.size(), 19u) << line;
            // The first 14 bytes are the same in each packet. After them come frames, seconds,
            // minutes and hours at 14 to 17, smallest unit first, and the type at 18.
            EXPECT_EQ (std::vector<int> (bytes.begin(), bytes.begin() + 14),
                       (std::vector<int> { 'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x97, 0, 14, 0, 0 }));
            EXPECT_EQ (bytes[18], type);
            EXPECT_EQ (typeField, "type=" + std::to_string (type));

            // Freewheel runs on past the code's end: those frames were never encoded.
            if (sample > signal.frames.back().lastSample - 8)
                break;
            // The encoded frame the packet names: the one after the last one named.
            const size_t expected = next;
            // Searches forward only. A packet that repeats a frame or steps back finds no match in
            // what is left, so next runs to the end and the ASSERT below stops the test.
            while (next < signal.frames.size() && signal.frames[next].time != Timecode { bytes[17], bytes[16], bytes[15], bytes[14], type == 2 })
                ++next;
            ASSERT_LT (next, signal.frames.size()) << line;
            // The first packet may name a later frame than the first encoded one, so it only sets
            // the starting point; comparing addresses tells which line that is. From then on a gap
            // fails: after frame 5 expected is 6, and a packet for frame 7 leaves next at 7.
            if (&line != &lines.front())
            {
                EXPECT_EQ (next, expected) << line;
            }
            EXPECT_EQ (time, signal.frames[next].time.toSmpteString());
            // Eight samples at 48 kHz are a sixth of a millisecond.
            EXPECT_LE (std::llabs (sample - signal.frames[next].firstSample), 8) << line;
            ++next;
        }
    }
}

TEST_F (CliFiles, QuarterFramesNameTheFrameAtPieceZero)
{
    using namespace testsignals;
    for (Rate rate : { Rate::fps25, Rate::fps30df })
    {
        LtcSignalOptions o;
        o.rate = rate;
        // Two seconds before minute 1, so the five seconds of code cross a minute where 30df
        // leaves out frame numbers 00 and 01. A sequence that only added to the frame count would
        // name the wrong time there.
        o.start = { 0, 0, 58, 0 };
        o.numFrames = (int) (framesPerSecond (rate) * 5);
        const auto signal = makeLtc (o);
        const auto wav = writeWav (rate == Rate::fps25 ? "qf25.wav" : "qf30df.wav", signal.samples, wav16);
        // Four quarter frames go out in each frame, so at 25 fps they are 1920 / 4 = 480 samples
        // apart.
        const double spacing = 48000.0 / framesPerSecond (rate) / 4.0;

        // Two sizes are shorter than the gap between quarter frames and two are longer. A block of
        // 2048 samples holds more than a whole 25 fps frame, so several messages fall into one
        // block and each still needs its own sample position.
        for (const char* block : { "64", "256", "1024", "2048" })
        {
            SCOPED_TRACE (std::string (rateName (rate)) + " block " + block);
            const auto dec = runCli ({ "decode", "--block-size", block, "--mtc", wav });
            ASSERT_EQ (dec.status, 0) << dec.err;

            std::vector<testharness::MidiEvent> events;
            // Turns the printed lines back into timed MIDI events, so the receiver judges what the
            // command really printed. substr (4) cuts off "mtc ".
            for (const auto& line : linesStartingWith (dec.out, "mtc "))
            {
                std::istringstream in (line.substr (4));
                long long sample = 0;
                in >> sample;
                testharness::MidiEvent e { sample, {} };
                for (std::string hex; in >> hex;)
                    e.bytes.push_back ((uint8_t) std::stoi (hex, nullptr, 16));
                events.push_back (e);
            }

            const auto received = testharness::receiveQuarterFrames (events);
            EXPECT_TRUE (received.faults.empty());
            // Eight pieces make a sequence, which takes two frames. Five seconds at 25 fps are 125
            // frames or about 62 sequences, so 40 leaves room for locking at the start.
            ASSERT_GT (received.sequences.size(), 40u);
            std::vector<int64_t> offsets;
            for (const auto& seq : received.sequences)
            {
                // The encoded frame whose first sample is nearest piece 0; none after
                // the middle of the last frame (the code stops there).
                const auto& last = signal.frames.back();
                if (seq.pieceSamples[0] > (last.firstSample + last.lastSample) / 2)
                    continue;
                // Piece 0 may come slightly off the frame's first sample, so the frame is found by
                // smallest distance and its time compared afterwards. The offset kept below is
                // signed, which shows early and late pieces apart.
                const auto& named = *std::min_element (signal.frames.begin(), signal.frames.end(), [&] (const auto& a, const auto& b)
                                                       { return std::llabs (a.firstSample - seq.pieceSamples[0]) < std::llabs (b.firstSample - seq.pieceSamples[0]); });
                EXPECT_EQ (seq.time, named.time) << "piece 0 at " << seq.pieceSamples[0];
                offsets.push_back (seq.pieceSamples[0] - named.firstSample);
            }
            for (auto offset : offsets)
                EXPECT_LE (std::llabs (offset), 48);
            const auto range = std::minmax_element (offsets.begin(), offsets.end());
            // The limit above allows each piece 0 to be up to 48 samples, one millisecond, from
            // its frame. This one keeps the offset steady: 20 to 28 passes, while 20 to 30 fails
            // although each value is within 48.
            EXPECT_LE (*range.second - *range.first, 8);
            const auto& qf = received.quarterFrameSamples;
            // Runs over all quarter frames in one go, also across the joins between sequences. A
            // lost piece would show as a double gap, 960 instead of 480; the two samples of
            // tolerance cover rounding to whole samples.
            for (size_t i = 1; i < qf.size(); ++i)
                EXPECT_NEAR ((double) (qf[i] - qf[i - 1]), spacing, 2.0) << "at " << qf[i];
        }
    }
}

TEST_F (CliFiles, BadInputIsRefused)
{
    // The name ends in .wav, so the refusal has to come from what the file contains. The silent
    // file next to it is a readable WAV, which leaves the option as the reason in the cases that
    // use it.
    const auto notAudio = dir.getChildFile ("notes.wav");
    notAudio.replaceWithText ("this is not audio");
    const auto good = writeWav ("good.wav", std::vector<float> (4800, 0.0f), wav16);
    const auto noDir = path ("missing-dir/out.wav");
    const auto out = path ("out.wav");

    // Most rows break one thing in an otherwise complete command. Some values sit just past a
    // limit: --freewheel 10.01, where 10 is accepted in a later test, or nine digits for
    // --user-bits. To add a row, keep the rest of its command valid, or it may be refused for
    // another reason.
    const std::vector<juce::StringArray> cases = {
        {},
        { "frobnicate" },
        { "decode" },
        { "decode", path ("absent.wav") },
        { "decode", notAudio.getFullPathName() },
        { "decode", "--block-size", "0", good },
        { "decode", "--block-size", "-5", good },
        { "decode", "--block-size", "abc", good },
        { "decode", "--block-size", "99999999999", good },
        { "decode", "--block-size" },
        { "decode", "--freewheel", "-0.5", good },
        { "decode", "--freewheel", "10.01", good },
        { "decode", "--freewheel", "2s", good },
        { "decode", "--freewheel", "nan", good },
        { "decode", "--freewheel", "inf", good },
        { "decode", "--freewheel", "", good },
        { "decode", "--freewheel" },
        { "decode", "--frames", good },
        { "decode", good, good },
        { "decode", dir.getFullPathName() },
        { "generate", "--fps", "29", "--start", "0", "--seconds", "1", out },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "-1", out },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "0", out },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "nan", out },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "1e9", out },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "20000", out },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "1", "--rate", "12", out },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "1", "--rate", "48000.5", out },
        { "generate", "--fps", "25", "--start", "ab:cd", "--seconds", "1", out },
        { "generate", "--fps", "25", "--start", "00:00:00:00:00", "--seconds", "1", out },
        { "generate", "--fps", "25", "--seconds", "1", out },
        { "generate", "--start", "0", "--seconds", "1", out },
        { "generate", "--fps", "25", "--start", "0", out },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "1" },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "1", noDir },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "1", dir.getFullPathName() },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "1", "--loud", out },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "1", "--user-bits", "123456789", out },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "1", "--user-bits", "12g4", out },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "1", "--user-bits", "", out },
        { "generate", "--fps", "25", "--start", "0", "--seconds", "1", "--user-bits", "today", out },
        { "jam" },
        { "jam", good },
        { "jam", good, out, out },
        { "jam", path ("absent.wav"), out },
        { "jam", notAudio.getFullPathName(), out },
        { "jam", good, noDir },
        { "jam", good, good },
        { "jam", "--freewheel", "11", good, out },
        { "jam", "--block-size", "0", good, out },
        { "jam", "--start", "0", good, out },
    };

    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto r = runCli (args);
        EXPECT_EQ (r.status, 2);
        EXPECT_TRUE (r.out.empty()) << r.out;
        EXPECT_FALSE (r.err.empty());
        // With no arguments at all the message may be longer than one line; the other refusals
        // must print exactly one newline.
        if (! args.isEmpty())
        {
            EXPECT_EQ (std::count (r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        // Checked after every row, so the failing trace names the command that created the file.
        EXPECT_FALSE (juce::File (out).exists());
    }
    // Nothing half-written is left beside the target either.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 2);
}

// --freewheel sets how long quarter frames run on after the code stops: the last one
// leaves that long after the last frame ended (within a few frames, as the stream
// ends with a whole sequence), none with 0.
TEST_F (CliFiles, FreewheelRunsQuarterFramesOnForItsTime)
{
    testsignals::LtcSignalOptions o;
    o.start = { 1, 0, 0, 0 };
    o.numFrames = 75;
    auto signal = testsignals::makeLtc (o);
    // Twelve seconds of silence outlast the longest freewheel tested, 10 seconds, so the end of
    // the file doesn't cut the stream short.
    testsignals::appendSilence (signal, 12 * 48000);
    const auto wav = writeWav ("stops.wav", signal.samples, wav16);
    const int64_t frameLength = 48000 / 25;

    struct Case
    {
        // Empty for the first case, which therefore tests the time used when no option is given: 1
        // second.
        std::vector<const char*> option;
        double seconds;
    };
    const Case cases[] = { { {}, 1.0 }, { { "--freewheel", "0" }, 0.0 }, { { "--freewheel", "2.5" }, 2.5 }, { { "--freewheel", "10" }, 10.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        juce::StringArray args { "decode", "--mtc" };
        for (auto* a : c.option)
            args.add (a);
        args.add (wav);
        const auto dec = runCli (args);
        ASSERT_EQ (dec.status, 0) << dec.err;

        const auto frames = linesStartingWith (dec.out, "frame ");
        const auto mtc = linesStartingWith (dec.out, "mtc ");
        ASSERT_FALSE (frames.empty());
        ASSERT_FALSE (mtc.empty());
        const auto sampleOf = [] (const std::string& line) { return std::stoll (line.substr (line.find (' ') + 1)); };
        // Can be negative when freewheel is 0, since the last quarter frame may leave before the
        // last frame has ended. Both samples are signed, so the difference stays right.
        const auto runOn = sampleOf (mtc.back()) - sampleOf (frames.back());
        // Three frames are 5760 samples or 0.12 seconds, far less than the gaps between the times
        // tested, so one setting can't pass for another.
        EXPECT_NEAR ((double) runOn, c.seconds * 48000.0, 3.0 * (double) frameLength) << mtc.back();
    }
}

TEST_F (CliFiles, FailedGenerateLeavesAnExistingFileAlone)
{
    const auto out = dir.getChildFile ("keep.wav");
    out.replaceWithText ("precious");
    const auto r = runCli ({ "generate", "--fps", "99", "--start", "0", "--seconds", "1", out.getFullPathName() });
    EXPECT_EQ (r.status, 2);
    // Compares the content, because a file that was emptied or overwritten would still exist.
    EXPECT_EQ (out.loadFileAsString(), "precious");
}

TEST (CliHelp, PrintsUsage)
{
    // Usage asked for goes to standard output with status 0, whereas a call without arguments is
    // refused with status 2 and text on standard error.
    const auto r = runCli ({ "--help" });
    EXPECT_EQ (r.status, 0);
    EXPECT_NE (r.out.find ("tachyframe-cli decode"), std::string::npos);
    EXPECT_NE (r.out.find ("tachyframe-cli generate"), std::string::npos);
    EXPECT_NE (r.out.find ("tachyframe-cli check [--json] [--plot OUT.png]"), std::string::npos);
}

// The installed executable behaves like the in-process commands: exit status and stderr.
TEST (CliExecutable, ExitStatusAndMessage)
{
    juce::ChildProcess child;
    // The arguments go in as a list, so no shell splits or expands them. With wantStdErr alone,
    // the text read below holds no standard output.
    ASSERT_TRUE (child.start (juce::StringArray { TACHYFRAME_CLI_PATH, "decode", "/nonexistent/file.wav" },
                              juce::ChildProcess::wantStdErr));
    // Reads until the child closes its end, and only then waits. The other way round, a child with
    // more output than the pipe holds would block while the test waits for it. The exit code is
    // asked for last, when the process has ended.
    const auto text = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (20000));
    EXPECT_EQ (child.getExitCode(), 2u);
    EXPECT_TRUE (text.startsWith ("tachyframe-cli: cannot read")) << text;
}
