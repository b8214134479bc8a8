// tachyframe-cli live without an audio device: what its command line accepts and
// refuses (one line, its exit status, and nothing started), the app's settings it
// takes over, and the status it shows. The running converter is tested end to end on a JACK server
// (scripts/e2e-live.sh).

#include "LiveCommand.h"
#include "LiveOptions.h"
#include "LiveSettings.h"
#include "LiveStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>

namespace
{
using namespace TachyframeCli;
using State = PluginProjectAudioProcessor::MtcState;

// What one call of runLive left behind. runLiveInProcess fills it by position, so the order of the
// fields matters.
struct LiveRun
{
    int status;
    std::string out, err;
    double seconds;
};

// Calls the command as a function, with string streams in place of the terminal. The time is taken
// from the steady clock, which a change of the system time doesn't move.
LiveRun runLiveInProcess (const juce::StringArray& args)
{
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    const int status = runLive (args, out, err, false);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return { status, out.str(), err.str(), took.count() };
}

// Points JACK at a server that doesn't exist for the length of each test. The environment belongs
// to the whole process, so the old value is put back afterwards for the tests that run later.
class LiveRefusals : public ::testing::Test
{
protected:
    // A server name no test starts: "no JACK server" is certain, whatever else runs.
    void SetUp() override
    {
        // Copies the value before setenv runs, because the pointer from getenv may no longer be
        // valid once the variable changes.
        if (const char* name = std::getenv ("JACK_DEFAULT_SERVER"))
            savedServer = name;
        ::setenv ("JACK_DEFAULT_SERVER", "tf-live-test-no-server", 1);
    }
    // GoogleTest calls this after a failed assertion too, so a failing test doesn't leave the
    // made-up server name behind. An empty savedServer means there was nothing to put back, and
    // the variable is removed.
    void TearDown() override
    {
        if (savedServer.empty())
            ::unsetenv ("JACK_DEFAULT_SERVER");
        else
            ::setenv ("JACK_DEFAULT_SERVER", savedServer.c_str(), 1);
    }

    std::string savedServer;
};
}   // namespace

// Arguments that can never work exit 2; what the machine lacks now (a server, a device,
// a port) exits with its own status, which a service manager restarts.
TEST_F (LiveRefusals, RefusalsExitWithOneLine)
{
    // One command line, a piece of the message it must give, and the status. Rows about wrong
    // arguments leave the status at 2; a JACK server that isn't there gives 3, and an ALSA device
    // or MIDI port that isn't there gives 4.
    struct Case
    {
        juce::StringArray args;
        const char* says;   // part of the one line
        int status = 2;
    };
    // clang-format off
    const std::vector<Case> cases = {
        { { "extra" },                                  "no file or other argument" },
        { { "--loud" },                                 "unknown option" },
        { { "--input" },                                "needs a value" },
        { { "--input", "0" },                           "--input must be" },
        { { "--input", "65" },                          "--input must be" },
        { { "--input", "1.5" },                         "--input must be" },
        { { "--input", "-1" },                          "--input must be" },
        { { "--input", "+1" },                          "--input must be" },
        { { "--input", "two" },                         "--input must be" },
        { { "--input", "1", "--input", "2" },           "given twice" },
        { { "--quiet", "--quiet" },                     "given twice" },
        { { "--alsa" },                                 "needs a value" },
        { { "--alsa", "" },                             "--alsa needs a device" },
        { { "--midi-out", "" },                         "--midi-out needs" },
        { { "--freewheel", "-1" },                      "--freewheel must be" },
        { { "--freewheel", "10.5" },                    "--freewheel must be" },
        { { "--freewheel", "nan" },                     "--freewheel must be" },
        { { "--freewheel", "1s" },                      "--freewheel must be" },
        { { "--generate", "29" , "--start", "0" },      "unknown frame rate" },
        { { "--generate", "25" },                       "--generate needs --start" },
        { { "--start", "01:00:00:00" },                 "--start needs --generate" },
        { { "--generate", "25", "--start", "ab:cd" },   "is not a timecode" },
        { { "--generate", "25", "--start", "00:00:00:00:00" }, "is not a timecode" },
        { { "--user-bits", "12" },                      "--user-bits needs --generate" },
        { { "--generate", "25", "--start", "0", "--user-bits", "123456789" }, "--user-bits must be" },
        { { "--alsa", "hw:9", "--connect-ltc", "a:b" }, "need JACK" },
        { { "--connect-mtc", "" },                      "--connect-mtc needs" },
        { { "--wait" },                                 "--wait waits for the ports" },
        { { "--artnet", "10.0.0.1@256" },               "--artnet: \"10.0.0.1@256\": the stream must be 0 to 255" },
        { { "--artnet", "10.0.0.1:0" },                 "the port must be 1 to 65535" },
        { { "--artnet", "lights" },                     "is not an IPv4 address" },
        { { "--artnet", "" },                           "--artnet needs a target" },
        { { "--osc", "127.0.0.1" },                     "--osc: \"127.0.0.1\" has no port" },
        { { "--artnet-keepalive" },                     "--artnet-keepalive needs --artnet" },
        { { "--follow-mtc", "" },                       "--follow-mtc needs" },
        { { "--follow-mtc", "a:b", "--generate", "25", "--start", "0" }, "choose one" },
        { { "--alsa", "hw:9", "--follow-mtc", "a:b" },  "need JACK" },
        // Refused on what the machine has now, still before anything starts.
        { { "--jack" },                                 "no JACK server",                              3 },
        { { "--connect-ltc", "system:capture_1" },      "need a JACK server",                          3 },
        { { "--alsa", "no such card" },                 "no ALSA input device named \"no such card\"", 4 },
        { { "--midi-out", "no such port" },             "no MIDI output named \"no such port\"",        4 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto r = runLiveInProcess (c.args);
        EXPECT_EQ (r.status, c.status);
        EXPECT_TRUE (r.out.empty()) << r.out;
        // Exactly one newline: neither a second message nor the usage text may follow the reason.
        EXPECT_EQ (std::count (r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // rfind with position 0 gives 0 only if the line begins with the program's name, and npos
        // otherwise.
        EXPECT_EQ (r.err.rfind ("tachyframe-cli: ", 0), 0u) << r.err;
        EXPECT_NE (r.err.find (c.says), std::string::npos) << r.err;
        // Refused at once: no device was opened, nothing waited for.
        EXPECT_LT (r.seconds, 5.0);
    }
}

TEST (LiveOptions, ReadsWhatItIsGiven)
{
    const auto parsed = parseLiveOptions ({ "--jack", "--input", "3", "--midi-out", "Port A", "--full-frame", "--freewheel", "2.5",
                                            "--generate", "30df", "--start", "1.2.3.4", "--connect-ltc", "a:out",
                                            "--user-bits", "0badcafe", "--connect-mtc", "b:in", "--wait", "--quiet" });
    // The result holds either the options or the text of a refusal. The std::get for the message
    // is evaluated only when the check fails, which is when the text is there; on success it would
    // throw.
    ASSERT_TRUE (std::holds_alternative<LiveOptions> (parsed)) << std::get<std::string> (parsed);
    const auto& o = std::get<LiveOptions> (parsed);
    EXPECT_EQ (o.audio, LiveOptions::Audio::jack);
    EXPECT_EQ (o.input, 3);
    EXPECT_EQ (o.midiOut, "Port A");
    EXPECT_TRUE (o.fullFrame);
    EXPECT_EQ (o.freewheelSeconds, 2.5);
    // This is an index into live's own list of rates, not the rate code sent in MIDI Time Code:
    // 30df has index 3 here but code 2 there.
    EXPECT_EQ (o.generatorRateIndex, 3);
    EXPECT_EQ ((std::vector<int> { o.startHours, o.startMinutes, o.startSeconds, o.startFrames }), (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_EQ (o.connectLtc, "a:out");
    // User bits are read as hexadecimal digits, so the leading zero changes nothing and the eight
    // digits fill 32 bits.
    EXPECT_EQ (o.userBits.bits, 0x0badcafeu);
    EXPECT_EQ (o.connectMtc, "b:in");
    EXPECT_TRUE (o.wait);
    EXPECT_TRUE (o.quiet);

    // std::get throws if the command line is refused, so a refusal fails the test here without a
    // check of its own.
    const auto network = std::get<LiveOptions> (parseLiveOptions ({ "--artnet", "2.255.255.255,10.0.0.9:6455@4-3", "--osc",
                                                                    "localhost:9000", "--artnet-keepalive" }))
                             .network;
    EXPECT_TRUE (network.artNetOn);
    EXPECT_TRUE (network.keepAlive);
    // The targets are turned back into text, which checks address, port and the part after @
    // together. In the OSC target below, localhost comes back as the address 127.0.0.1.
    EXPECT_EQ (NetTimecode::toText (network.artNet), "2.255.255.255,10.0.0.9:6455@4-3");
    EXPECT_EQ (NetTimecode::toText (network.osc), "127.0.0.1:9000");

    // Following MIDI Time Code: JACK, the generator's user bits allowed.
    const auto follow = parseLiveOptions ({ "--follow-mtc", "daw:mtc out", "--user-bits", "12" });
    ASSERT_TRUE (std::holds_alternative<LiveOptions> (follow)) << std::get<std::string> (follow);
    EXPECT_EQ (std::get<LiveOptions> (follow).followMtc, "daw:mtc out");
    // --jack isn't on this command line: following MIDI Time Code selects JACK by itself. That
    // fits the refusal of --follow-mtc together with --alsa.
    EXPECT_EQ (std::get<LiveOptions> (follow).audio, LiveOptions::Audio::jack);
    // Fewer than eight digits fill the value from the right, so "12" is 0x12 and not 0x12000000.
    EXPECT_EQ (std::get<LiveOptions> (follow).userBits.bits, 0x12u);

    // Nothing given: the app's own choices (inputs 1 and 2, freewheel from its settings).
    const auto plain = std::get<LiveOptions> (parseLiveOptions ({}));
    EXPECT_EQ (plain.audio, LiveOptions::Audio::automatic);
    // 0 can stand for "not given" because --input 0 is refused. Freewheel and generator rate use
    // an empty optional instead, which keeps "not given" apart from any number.
    EXPECT_EQ (plain.input, 0);
    EXPECT_FALSE (plain.freewheelSeconds.has_value());
    EXPECT_FALSE (plain.generatorRateIndex.has_value());
}

TEST (LiveOptions, HelpExitsZero)
{
    std::ostringstream out, err;
    // Runs without the fixture that hides the JACK server, as help has to be answered the same way
    // whether or not a server is running.
    EXPECT_EQ (runLive ({ "--help" }, out, err, false), 0);
    EXPECT_NE (out.str().find ("tachyframe-cli live [--jack | --alsa DEVICE]"), std::string::npos);
    EXPECT_TRUE (err.str().empty());
}

TEST (LiveStatus, LinesShowTimeRateLevelStateAndCounters)
{
    // Each snapshot is compared with a complete line, spaces included, so a change in the width of
    // one column shows up. The rows cover the placeholders, two dashes for no rate and three for
    // no level, and a rate and level with real values.
    struct Case
    {
        LiveSnapshot snapshot;
        const char* statusLine;
    };
    auto snap = [] (int h, int m, int s, int f, int fps, int code, double level, State state, int late, int dropped) {
        LiveSnapshot x;
        // The drop flag stays false even in the row for 30df. The text "29.97 df" in that row
        // therefore comes from rate code 2 together with fps 30, not from the time.
        x.time = { h, m, s, f, false };
        x.detectedFps = fps;
        x.mtcRateCode = code;
        x.level = level;
        x.state = state;
        x.late = late;
        x.dropped = dropped;
        return x;
    };
    // clang-format off
    const std::vector<Case> cases = {
        { snap (0, 0, 0, 0, 0, 0, PluginProjectAudioProcessor::noSignalLevel, State::noCode, 0, 0),
          "00:00:00:00  -- fps      --- dBFS  no code    MTC late 0 dropped 0" },
        { snap (1, 2, 3, 4, 25, 1, -6.04, State::locked, 0, 0),
          "01:02:03:04  25 fps     -6.0 dBFS  locked     MTC late 0 dropped 0" },
        { snap (23, 59, 59, 29, 30, 2, -20.0, State::freewheel, 3, 12),
          "23:59:59:29  29.97 df  -20.0 dBFS  freewheel  MTC late 3 dropped 12" },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        // The level is rounded to one decimal: -6.04 prints as -6.0.
        EXPECT_EQ (formatStatusLine (c.snapshot), c.statusLine);
        // A state change is the same line with the state's name and a colon in front, so the
        // expected text is built from describeState and the status line already checked.
        EXPECT_EQ (formatStateChange (c.snapshot), std::string (describeState (c.snapshot.state)) + ": " + c.statusLine);
    }
}

// The freewheel time the app saved reaches live's processor, and nothing else of its
// state: the generator mode and user bits the app saved stay live's own (free run, no
// user bits). A file that is missing, damaged or holds no readable state leaves the
// default.
TEST (LiveSettings, TakesTheAppsSavedFreewheelOnly)
{
    // createTempFile only picks a name that isn't in use, and the directory is made by the next
    // line.
    const auto dir = juce::File::createTempFile ("live-settings");
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("Tachyframe.settings");

    // As the app saves it: a PropertiesFile in XML, "filterState" the processor's
    // state in JUCE's base-64 form.
    const auto savedByApp = [&] (double freewheel) {
        // A processor in the app's place, with three settings changed. Mode and user bits must
        // differ from live's own, or the checks further down couldn't tell whether they were
        // carried over.
        PluginProjectAudioProcessor app;
        app.setFreewheelSeconds (freewheel);
        app.setGeneratorMode (PluginProjectAudioProcessor::GeneratorMode::jamContinuous);
        app.setGeneratorUserBits (0x12345678);
        juce::MemoryBlock state;
        app.getStateInformation (state);
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // This constructor takes the file to use directly, so the options have to give only the
        // storage format.
        juce::PropertiesFile props (file, options);
        props.setValue ("windowX", 10);
        props.setValue ("filterState", state.toBase64Encoding());
        // The result says whether the file was written; the caller asserts it, so a disk problem
        // isn't mistaken for settings that can't be read.
        return props.save();
    };

    {
        ASSERT_TRUE (savedByApp (2.5));
        // A new processor that has seen nothing of the one that saved, so the 2.5 checked below
        // has to travel through the file.
        PluginProjectAudioProcessor live;
        EXPECT_TRUE (applyAppSettings (live, file));
        EXPECT_DOUBLE_EQ (live.getFreewheelSeconds(), 2.5);
        EXPECT_EQ (live.getGeneratorMode(), PluginProjectAudioProcessor::GeneratorMode::freeRun);
        EXPECT_EQ (live.getGeneratorUserBits(), 0u);
    }

    struct Case
    {
        const char* name;
        // Written to the file as it stands. The texts fail at different depths: no XML at all, XML
        // without a state, a state that can't be decoded, and XML that breaks off.
        const char* text;   // nullptr: no file
    };
    // clang-format off
    const std::vector<Case> cases = {
        { "missing",             nullptr },
        { "not XML",             "freewheel=3" },
        { "binary format",       "PROP\x01\x00\x00\x00" },
        { "no state",            "<PROPERTIES><VALUE name=\"windowX\" val=\"10\"/></PROPERTIES>" },
        { "damaged state",       "<PROPERTIES><VALUE name=\"filterState\" val=\"999999999.AB\"/></PROPERTIES>" },
        { "cut off",             "<PROPERTIES><VALUE name=\"filterState\" val=\"" },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Has to come before the write: at the first row the good file saved above is still there,
        // and "missing" would otherwise read it and succeed.
        file.deleteFile();
        if (c.text != nullptr)
        {
            ASSERT_TRUE (file.replaceWithText (c.text));
        }
        // New for each row, so a freewheel time taken from one file can't show up in the check of
        // the next.
        PluginProjectAudioProcessor live;
        EXPECT_FALSE (applyAppSettings (live, file));
        // The return value alone isn't enough: a reader that gave up halfway could return false
        // and still have changed the time.
        EXPECT_DOUBLE_EQ (live.getFreewheelSeconds(), PluginProjectAudioProcessor::defaultFreewheelSeconds);
        if (c.text != nullptr)
        {
            EXPECT_EQ (file.loadFileAsString(), c.text);   // the app's file is never rewritten
        }
    }
    dir.deleteRecursively();
}
