// MIDI Time Code from worn and edited tape, as a DAW chasing it sees it: dropouts,
// a frame with a wrong minute, a polarity swap, a splice, reverse play, wow and all of
// it at once. First the chase model and the tape edits themselves, on signals whose
// answer is known.

#include "CaseName.h"
#include "LtcSignal.h"
#include "MtcChase.h"
#include "MtcMessages.h"
#include "ProcessorHarness.h"
#include "TapeEdits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <tuple>

using namespace testsignals;
using namespace testharness;

namespace
{
constexpr double sampleRate = 48000.0;

MidiEvent fullFrameEvent (int64_t sample, const Timecode& t, int rateCode)
{
    MidiEvent e { sample, std::vector<uint8_t> (Mtc::fullFrameLength) };
    Mtc::fullFrame (e.bytes.data(), t, rateCode);
    return e;
}

// An ideal quarter-frame stream: `count` sequences back to back, the first naming
// `first`, each next one two frames on in the direction of play. The frame a sequence
// names begins at its piece 0, at `start` + 2k frame lengths; backwards, piece 0 is the
// last piece sent.
std::vector<MidiEvent> idealStream (const Timecode& first, int rateCode, bool reverse, int count, double start, double frameLength)
{
    std::vector<MidiEvent> events;
    const int64_t firstFrame = MtcChase::frameNumber (first, rateCode);
    for (int k = 0; k < count; ++k)
    {
        const auto t = MtcChase::timecodeAt (firstFrame + (reverse ? -2 : 2) * k, rateCode);
        const double anchor = start + 2.0 * k * frameLength;
        for (int sent = 0; sent < 8; ++sent)
        {
            const int piece = reverse ? 7 - sent : sent;
            const double at = anchor + (reverse ? -piece : piece) * frameLength / 4.0;
            events.push_back ({ (int64_t) std::llround (at), { Mtc::quarterFrameStatus, Mtc::quarterFrameData (piece, t, rateCode) } });
        }
    }
    return events;
}

// The frames of an ideal tape: frame k (counted in the direction of play) begins at
// start + k frame lengths.
std::vector<EncodedFrame> idealFrames (const Timecode& first, int rateCode, bool reverse, int count, double start, double frameLength)
{
    std::vector<EncodedFrame> frames;
    const int64_t firstFrame = MtcChase::frameNumber (first, rateCode);
    for (int k = 0; k < count; ++k)
    {
        const auto begin = (int64_t) std::llround (start + k * frameLength);
        frames.push_back ({ begin, (int64_t) std::llround (start + (k + 1) * frameLength) - 1,
                            MtcChase::timecodeAt (firstFrame + (reverse ? -k : k), rateCode) });
    }
    return frames;
}

std::vector<MidiEvent> operator+ (std::vector<MidiEvent> a, const std::vector<MidiEvent>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

MtcChase chase (const std::vector<MidiEvent>& events, int64_t endSample)
{
    MtcChase c (sampleRate);
    c.add (events);
    c.finish (endSample);
    return c;
}
}   // namespace

//==============================================================================
// Frame counting: every frame of the day at every rate code comes back from its number.
TEST (MtcChase, CountsFramesRoundTheDay)
{
    for (int rateCode : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE ("rate code " + std::to_string (rateCode));
        const int64_t day = MtcChase::framesPerDay (rateCode);
        int64_t mismatches = 0;
        for (int64_t n = 0; n < day; ++n)
        {
            const auto t = MtcChase::timecodeAt (n, rateCode);
            mismatches += ! MtcChase::isValid (t, rateCode) || MtcChase::frameNumber (t, rateCode) != n;
        }
        EXPECT_EQ (mismatches, 0);
        EXPECT_EQ (MtcChase::timecodeAt (day, rateCode), MtcChase::timecodeAt (0, rateCode));
        EXPECT_EQ (MtcChase::framesBetween (day - 1, 1, rateCode), 2);
        EXPECT_EQ (MtcChase::framesBetween (1, day - 1, rateCode), -2);
    }
    EXPECT_EQ (MtcChase::timecodeAt (1800, 2), (Timecode { 0, 1, 0, 2, true }));
    EXPECT_EQ (MtcChase::timecodeAt (17982, 2), (Timecode { 0, 10, 0, 0, true }));
    EXPECT_FALSE (MtcChase::isValid ({ 0, 1, 0, 1, true }, 2));
    EXPECT_FALSE (MtcChase::isValid ({ 0, 0, 0, 25 }, 1));
}

// What the model counts on synthesised streams whose answer is known.
TEST (MtcChase, CountsStopsRelocationsAndLocks)
{
    const double length = sampleRate / 25.0;
    const Timecode t0 { 1, 0, 0, 0 };
    auto forward = [&] (const Timecode& first, int count, double start) { return idealStream (first, 1, false, count, start, length); };
    auto after = [&] (int frames) { return MtcChase::timecodeAt (MtcChase::frameNumber (t0, 1) + frames, 1); };

    struct ChaseCase
    {
        const char* name;
        std::function<std::vector<MidiEvent>()> stream;
        size_t stops, sequenceRelocations, fullFrameRelocations, locks, faults;
    };
    const ChaseCase cases[] = {
        { "forward", [&] { return forward (t0, 50, 0.0); }, 0, 0, 0, 1, 0 },
        { "reverse", [&] { return idealStream (t0, 1, true, 50, 2 * length, length); }, 0, 0, 0, 1, 0 },
        { "dropFrameMinute", [&] { return idealStream ({ 0, 0, 59, 20, true }, 2, false, 20, 0.0, sampleRate * 1.001 / 30.0); }, 0, 0, 0, 1, 0 },
        { "midnight24", [&] { return idealStream ({ 23, 59, 59, 10 }, 0, false, 20, 0.0, sampleRate / 24.0); }, 0, 0, 0, 1, 0 },
        // Quiet for more than two frames: a stop; the stream picks up in line: a lock again.
        { "gap", [&] { return forward (t0, 10, 0.0) + forward (after (26), 10, 26 * length); }, 1, 0, 0, 2, 0 },
        // Quiet for less than two frames, the count in line: the chase carries on.
        { "shortPause", [&] { return forward (t0, 10, 0.0) + forward (after (20), 10, 21.5 * length); }, 0, 0, 0, 1, 0 },
        // The count skips a sequence with no pause: out of line.
        { "skippedSequence", [&] { return forward (t0, 10, 0.0) + forward (after (22), 10, 20 * length); }, 0, 1, 0, 1, 0 },
        // A locate: a full frame at the jump, then sequences from it; only the full frame relocates.
        { "fullFrameAtJump", [&] { return forward (t0, 10, 0.0) + std::vector<MidiEvent> { fullFrameEvent ((int64_t) (20 * length), { 5, 0, 0, 0 }, 1) } + forward ({ 5, 0, 0, 0 }, 10, 20 * length); },
          0, 0, 1, 1, 0 },
        // A full frame in line with the count changes nothing.
        { "fullFrameInLine", [&] { return forward (t0, 10, 0.0) + std::vector<MidiEvent> { fullFrameEvent ((int64_t) (20 * length), after (20), 1) } + forward (after (20), 10, 20 * length); },
          0, 0, 0, 1, 0 },
        // A start: the full frame comes while stopped, so it is no relocation.
        { "fullFrameThenStart", [&] { return std::vector<MidiEvent> { fullFrameEvent (0, t0, 1) } + forward (t0, 10, 0.0); }, 0, 0, 0, 1, 0 },
        // A sequence cut short and a new one begun without a locate: a fault, and the
        // count has lost the sequence that was cut.
        { "cutSequence", [&] {
             auto s = forward (t0, 10, 0.0);
             s.resize (8 * 5 + 3);
             return s + forward (after (12), 10, 12 * length);
         },
          0, 1, 0, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto events = c.stream();
        const auto m = chase (events, events.back().sample + (int64_t) length);
        size_t bySequence = 0, byFullFrame = 0;
        for (const auto& r : m.relocations)
            (r.byFullFrame ? byFullFrame : bySequence) += 1;
        EXPECT_EQ (m.stops.size(), c.stops);
        EXPECT_EQ (bySequence, c.sequenceRelocations);
        EXPECT_EQ (byFullFrame, c.fullFrameRelocations);
        EXPECT_EQ (m.locks.size(), c.locks);
        EXPECT_EQ (m.faults.size(), c.faults) << (m.faults.empty() ? "" : m.faults.front());
        EXPECT_EQ (m.rateCodes.size(), 1u);
    }
}

// Piece 0 lands on the start of the frame it names, in either direction; the stream's
// last quarter frame and the stop that follows it are where the gap is.
TEST (MtcChase, MeasuresOffsetsAndStops)
{
    const double length = sampleRate / 25.0;
    for (bool reverse : { false, true })
    {
        SCOPED_TRACE (reverse ? "reverse" : "forward");
        const Timecode first { 2, 30, 0, 0 };
        const double start = 2 * length;
        const auto events = idealStream (first, 1, reverse, 40, start, length);
        const auto truth = idealFrames (first, 1, reverse, 90, start, length);
        const auto m = chase (events, events.back().sample + (int64_t) (3 * length));

        ASSERT_EQ (m.sequences.size(), 40u);
        for (const auto& s : m.sequences)
            EXPECT_EQ (s.reverse, reverse);
        EXPECT_EQ (m.sequences[1].time, MtcChase::timecodeAt (MtcChase::frameNumber (first, 1) + (reverse ? -2 : 2), 1));
        for (const auto& offset : m.offsetsFrom (truth))
        {
            ASSERT_TRUE (offset.has_value());
            EXPECT_LE (std::llabs (*offset), 1);
        }

        // One frame late: every offset says so.
        auto late = truth;
        for (auto& f : late)
            f.firstSample -= (int64_t) length;
        for (const auto& offset : m.offsetsFrom (late))
            EXPECT_NEAR ((double) *offset, length, 1.0);

        ASSERT_EQ (m.stops.size(), 1u);
        EXPECT_EQ (m.stops[0].lastQuarterFrame, events.back().sample);
        EXPECT_NEAR ((double) (m.stops[0].detectedAt - events.back().sample), 2 * length, 1.0);
        const auto followed = m.followingSamples (0, events.back().sample + 10 * (int64_t) length);
        EXPECT_EQ (followed, events.back().sample - m.locks[0]);
    }
}

//==============================================================================
// The edits keep the ground truth right: libltc's own decoder reads each frame where
// the edited signal's frame list puts it, and reads the frames an edit spoils as spoiled.
namespace
{
struct Decoded
{
    Timecode time;
    int64_t first = 0, last = 0;   // the frame's span in the signal
    bool reverse = false;
};

std::vector<Decoded> decodeWithLibltc (const LtcSignal& s, double fps)
{
    std::unique_ptr<LTCDecoder, int (*) (LTCDecoder*)> decoder (ltc_decoder_create ((int) (s.sampleRate / fps), 32), ltc_decoder_free);
    std::vector<Decoded> out;
    std::vector<float> chunk;
    for (size_t pos = 0; pos < s.samples.size(); pos += 1024)
    {
        chunk.assign (s.samples.begin() + (std::ptrdiff_t) pos, s.samples.begin() + (std::ptrdiff_t) std::min (pos + 1024, s.samples.size()));
        ltc_decoder_write_float (decoder.get(), chunk.data(), chunk.size(), (ltc_off_t) pos);
        LTCFrameExt f {};
        while (ltc_decoder_read (decoder.get(), &f) > 0)
        {
            SMPTETimecode t {};
            ltc_frame_to_time (&t, &f.ltc, 0);
            out.push_back ({ Timecode::fromSmpte (t, f.ltc.dfbit != 0), std::min (f.off_start, f.off_end), std::max (f.off_start, f.off_end), f.reverse != 0 });
        }
    }
    return out;
}
}   // namespace

TEST (TapeEdits, GroundTruthIsWhatLibltcReads)
{
    LtcSignalOptions o;
    o.start = { 10, 59, 58, 0 };
    o.numFrames = 150;
    o.leadingSilence = 4800;
    const double length = sampleRate / 25.0;
    const Timecode badLabel { 11, 7, 0, 10 };   // frame 60 is 11:00:00:10

    struct EditCase
    {
        const char* name;
        std::function<LtcSignal()> make;
        size_t missing;   // frames of the list libltc may not read, besides the first and the last
        bool reverse = false;
        enum
        {
            none,
            bad,
            spoiled
        } frame60 = none;   // reads as badLabel; may read as anything
    };
    const EditCase cases[] = {
        { "clean", [&] { return makeLtc (o); }, 0 },
        // The frame after a dropout may lose its first transition to the silence.
        { "dropout", [&] {
             auto s = makeLtc (o);
             dropout (s, s.frames[60].firstSample + 640, s.frames[60].firstSample + 640 + 5 * 1920);
             return s;
         },
          1 },
        { "attenuate", [&] {
             auto s = makeLtc (o);
             attenuate (s, -20.0, s.frames[50].firstSample + 100, s.frames[70].firstSample);
             return s;
         },
          0 },
        { "hiss", [&] {
             auto s = makeLtc (o);
             addHiss (s, 26.0, 3);
             return s;
         },
          0 },
        { "wow", [&] { return wow (makeLtc (o), 0.002, 0.5); }, 0 },
        { "varispeed", [&] { return varispeed (makeLtc (o), 1.01); }, 0 },
        { "polarity", [&] {
             auto s = makeLtc (o);
             invertFrom (s, s.frames[60].firstSample + 777);
             return s;
         },
          0, false, EditCase::spoiled },
        { "wrongMinute", [&] {
             auto damaged = o;
             damaged.damage = wrongMinutes (60, 7);
             return makeLtc (damaged);
         },
          0, false, EditCase::bad },
        { "splice", [&] {
             auto later = o;
             later.start = { 3, 30, 0, 10 };
             later.leadingSilence = 0;
             return splice (makeLtc (o), 75, makeLtc (later));
         },
          0 },
        { "reversed", [&] { return reversed (makeLtc (o)); }, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto s = c.make();
        const auto decoded = decodeWithLibltc (s, 25.0);
        for (const auto& d : decoded)
        {
            EXPECT_EQ (d.reverse, c.reverse) << d.time.toString();
            const auto truth = std::min_element (s.frames.begin(), s.frames.end(), [&] (const auto& a, const auto& b) { return std::llabs (a.lastSample - d.last) < std::llabs (b.lastSample - d.last); });
            const auto index = truth - s.frames.begin();
            // libltc places a frame within a few samples (a bit's transition detection).
            EXPECT_LE (std::llabs (d.last - truth->lastSample), 4) << truth->time.toString();
            EXPECT_LE (std::llabs (d.first - truth->firstSample), 4) << truth->time.toString();
            if (index == 60 && c.frame60 == EditCase::bad)
            {
                EXPECT_EQ (d.time, badLabel);
            }
            else if (index != 60 || c.frame60 != EditCase::spoiled)
            {
                EXPECT_EQ (d.time, truth->time) << "frame ending at " << d.last;
            }
        }
        // libltc never reads the first frame (it learns the bit length on it) nor the
        // last (nothing follows its sync word).
        EXPECT_GE (decoded.size() + 2 + c.missing, s.frames.size());
        // A tape frame lasts one 25th of a second, give or take the wow or the varispeed.
        double total = 0.0;
        for (const auto& f : s.frames)
            total += (double) (f.lastSample - f.firstSample + 1);
        EXPECT_NEAR (total / (double) s.frames.size(), length, length * 0.011);
    }
}

//==============================================================================
// The table: code a DAW should chase without a break, or with exactly the breaks the
// tape makes. Each case runs through the processor at two block sizes, and the chase
// model judges the MIDI Time Code it writes.
//
// Targets:
//  - No stop and no relocation across a dropout shorter than the freewheel time, a bad
//    frame, a polarity swap, wow or all of them at once.
//  - Every sequence names the frame that begins, on the tape, at its piece 0: within
//    1 ms while the code plays; within 2 ms in a dropout and for the two sequences
//    after it (the freewheel goes on at the last measured speed and cannot see the
//    tape's speed wander under wow, and the stream takes a sequence or two to pick up
//    the code again without a break). In reverse play the pieces come 7..0 and the frames named
//    descend by 2. A sequence never names a frame the tape does not have while the
//    code plays (a wrong-minute frame, a misread one); past a splice, up to two may
//    carry on the old count until the new code is confirmed (two frames in a row agree).
//  - A full frame starts the stream and follows each locate, naming the frame that
//    begins at its sample. At a splice, the chase relocates once, on that full frame,
//    never on a sequence: the fresh sequences after it are in line with it.
//  - A dropout longer than the freewheel time stops the stream: its last quarter frame
//    comes within the freewheel time and a frame after the code stopped; the stream
//    starts afresh (full frame first) within 0.3 s of the code's return, as it does at
//    the very start.
namespace
{
enum class Wear
{
    dropout,
    wrongMinute,
    polarity,
    splice,
    reverse,
    wow,
    worn
};

struct WornCase
{
    const char* name;
    Rate rate;
    Wear wear;
    double dropoutSeconds = 0.0;
    size_t stops = 0;         // while the code plays
    size_t relocations = 0;   // all of them on a full frame
};

void PrintTo (const WornCase& c, std::ostream* os) { *os << c.name; }

struct Tape
{
    LtcSignal signal;                     // what plays
    std::vector<EncodedFrame> timeline;   // every frame's place on the tape, those lost in dropouts included
    std::optional<Timecode> badLabel;     // a label the tape carries only on a bad frame
    int64_t codeStart = 0, codeEnd = 0;   // first and last sample of code
    int64_t longDropoutFrom = -1, longDropoutTo = -1;
    int64_t spliceAt = -1;
};

// Each crosses a minute (drop-frame code: one whose first two frame numbers are skipped).
Timecode startFor (Rate r)
{
    if (r == Rate::fps24)
        return { 1, 59, 56, 0 };
    if (r == Rate::fps30df)
        return { 0, 0, 56, 0, true };
    return { 10, 59, 55, 0 };
}

Tape makeTape (const WornCase& c)
{
    const double fps = framesPerSecond (c.rate);
    const double length = sampleRate / fps;
    const auto second = (int64_t) sampleRate;
    const int rateCode = mtcRateCode (c.rate);

    LtcSignalOptions o;
    o.rate = c.rate;
    o.sampleRate = sampleRate;
    o.start = startFor (c.rate);
    o.numFrames = (int) std::lround (12.0 * fps);
    o.leadingSilence = second / 4;

    Tape tape;
    auto& s = tape.signal;
    // Edits that make the code.
    if (c.wear == Wear::reverse)
    {
        o.leadingSilence = 0;
        s = makeLtc (o);
        appendSilence (s, second / 4);
        s = reversed (s);
    }
    else if (c.wear == Wear::splice)
    {
        const auto cut = (size_t) std::lround (6.0 * fps);
        o.numFrames = (int) cut + 1;
        auto later = o;
        later.start = { 3, 30, 0, 10, c.rate == Rate::fps30df };
        later.leadingSilence = 0;
        later.numFrames = (int) std::lround (6.0 * fps);
        const auto before = makeLtc (o);
        s = splice (before, cut, makeLtc (later));
        tape.spliceAt = before.frames[cut].firstSample;
    }
    else if (c.wear == Wear::wrongMinute)
    {
        const int bad = (int) std::lround (4.0 * fps);
        const auto label = MtcChase::timecodeAt (MtcChase::frameNumber (o.start, rateCode) + bad, rateCode);
        tape.badLabel = label;
        tape.badLabel->minutes = (label.minutes + 7) % 60;
        o.damage = wrongMinutes (bad, tape.badLabel->minutes);
        s = makeLtc (o);
    }
    else if (c.wear == Wear::wow || c.wear == Wear::worn)
        s = wow (makeLtc (o), 0.002, 0.5);
    else
        s = makeLtc (o);
    appendSilence (s, 2 * second);   // the freewheel runs out before the input does
    tape.timeline = s.frames;

    // Places on the tape, by the time into the code.
    const auto frameStart = [&] (double seconds) { return tape.timeline[(size_t) std::lround (seconds * fps)].firstSample; };
    const auto fromMidFrame = [&] (double seconds) { return frameStart (seconds) + (int64_t) (length / 3.0); };
    // Edits on the tape as it plays.
    if (c.wear == Wear::dropout)
    {
        const int64_t from = fromMidFrame (5.0), to = from + (int64_t) std::llround (c.dropoutSeconds * sampleRate);
        dropout (s, from, to);
        if (c.dropoutSeconds > PluginProjectAudioProcessor::defaultFreewheelSeconds)
        {
            tape.longDropoutFrom = from;
            tape.longDropoutTo = to;
        }
    }
    else if (c.wear == Wear::polarity)
        invertFrom (s, frameStart (5.0) + (int64_t) (0.4 * length));
    else if (c.wear == Wear::worn)
    {
        // Wow, then short dropouts and a dip in level from worn oxide, all under hiss,
        // which runs through the lead-in too, as on tape: the decoder finds the code in it.
        for (auto [at, seconds] : { std::pair { 3.0, 2.0 / fps }, std::pair { 6.0, 5.0 / fps }, std::pair { 9.0, 0.3 } })
        {
            const int64_t from = fromMidFrame (at);
            dropout (s, from, from + (int64_t) std::llround (seconds * sampleRate));
        }
        attenuate (s, -12.0, frameStart (4.5), frameStart (5.0));
        addHiss (s, 26.0, 7);
    }
    tape.codeStart = s.frames.front().firstSample;
    tape.codeEnd = s.frames.back().lastSample;
    return tape;
}

Recording runProcessor (const LtcSignal& s, int blockSize, bool fullFrames)
{
    PluginProjectAudioProcessor processor;
    processor.setFreewheelSeconds (PluginProjectAudioProcessor::defaultFreewheelSeconds);
    processor.sendFullFrameMtc = fullFrames;
    Harness h (processor);
    h.prepare (s.sampleRate, blockSize);
    h.run (s.samples, fixedBlocks (blockSize));
    return h.recording;
}

// Whether a frame the dropouts took out begins within `span` samples before `sample`.
bool afterLostFrames (const Tape& tape, int64_t sample, double span)
{
    for (const auto& f : tape.timeline)
        if ((double) f.firstSample <= (double) sample && (double) f.firstSample > (double) sample - span
            && std::none_of (tape.signal.frames.begin(), tape.signal.frames.end(), [&] (const auto& g) { return g.firstSample == f.firstSample; }))
            return true;
    return false;
}

bool namesLabel (const MtcChase& m, const Timecode& label)
{
    return std::any_of (m.sequences.begin(), m.sequences.end(), [&] (const auto& s) { return s.time == label; })
           || std::any_of (m.fullFrames.begin(), m.fullFrames.end(), [&] (const auto& f) { return f.time == label; });
}

// Offset of a full frame's sample from the start of the tape frame it names (the one
// with that label nearest it), if the tape has the label.
std::optional<int64_t> fullFrameOffset (const MtcChase::FullFrame& f, const std::vector<EncodedFrame>& timeline)
{
    std::optional<int64_t> best;
    for (const auto& frame : timeline)
        if (frame.time == f.time && (! best || std::llabs (f.sample - frame.firstSample) < std::llabs (*best)))
            best = f.sample - frame.firstSample;
    return best;
}

double percentile95 (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[(size_t) std::ceil (0.95 * (double) v.size()) - 1];
}
}   // namespace

class WornTape : public ::testing::TestWithParam<std::tuple<WornCase, int>>
{
};

static std::string wornCaseName (const ::testing::TestParamInfo<WornTape::ParamType>& testInfo)
{
    return std::string (std::get<0> (testInfo.param).name) + "_block" + std::to_string (std::get<1> (testInfo.param));
}

TEST_P (WornTape, ChasedWithoutABreak)
{
    const auto& c = std::get<0> (GetParam());
    const int blockSize = std::get<1> (GetParam());
    const auto tape = makeTape (c);
    const double length = sampleRate / framesPerSecond (c.rate);
    const double ms = sampleRate / 1000.0;
    const double freewheel = PluginProjectAudioProcessor::defaultFreewheelSeconds * sampleRate;

    const auto rec = runProcessor (tape.signal, blockSize, false);
    ASSERT_FALSE (rec.midi.empty());
    MtcChase m (sampleRate);
    m.add (rec.midi);
    m.finish ((int64_t) tape.signal.samples.size());

    // A message from the middle of the last frame on names the frame after the code's
    // end, which the tape does not have.
    const auto inCode = [&] (int64_t sample) { return (double) sample < (double) tape.codeEnd - length / 2; };
    std::vector<MtcChase::Stop> stops;
    std::copy_if (m.stops.begin(), m.stops.end(), std::back_inserter (stops), [&] (const auto& s) { return s.lastQuarterFrame < tape.codeEnd; });
    std::vector<MtcChase::FullFrame> fullFrames;
    std::copy_if (m.fullFrames.begin(), m.fullFrames.end(), std::back_inserter (fullFrames), [&] (const auto& f) { return inCode (f.sample); });
    const auto offsets = m.offsetsFrom (tape.timeline);
    std::vector<double> offsetErrors;
    std::vector<std::string> unknown;
    for (size_t i = 0; i < m.sequences.size(); ++i)
    {
        const auto& seq = m.sequences[i];
        if (offsets[i])
        {
            offsetErrors.push_back (std::abs ((double) *offsets[i]));
            // Wow under hiss: the line through the last frames lags the speed, and the
            // noise moves each frame's end a little, together up to about a millisecond.
            const double steady = c.wear == Wear::worn ? 1.5 * ms : ms;
            const double limit = afterLostFrames (tape, seq.anchor(), 4 * length) ? 2 * ms : steady;
            EXPECT_LE (std::abs ((double) *offsets[i]), limit) << seq.time.toString() << " named at " << seq.anchor();
        }
        else if (inCode (seq.anchor()))
            unknown.push_back (seq.time.toString() + " at " + std::to_string (seq.anchor()));
    }

    const double following = 100.0 * (double) m.followingSamples (tape.codeStart, tape.codeEnd) / (double) (tape.codeEnd - tape.codeStart);
    const double p95 = percentile95 (offsetErrors) / ms;
    const double worstOffset = offsetErrors.empty() ? 0.0 : *std::max_element (offsetErrors.begin(), offsetErrors.end()) / ms;
    std::printf ("worn tape %-18s block %4d: %zu stops, %zu relocations, following %.1f %%, offset p95 %.3f ms, max %.3f ms\n",
                 c.name, blockSize, stops.size(), m.relocations.size(), following, p95, worstOffset);
    std::fflush (stdout);

    EXPECT_TRUE (m.faults.empty()) << m.faults.size() << " faults, the first: " << m.faults.front();
    EXPECT_EQ (stops.size(), c.stops);
    EXPECT_EQ (m.relocations.size(), c.relocations);
    for (const auto& r : m.relocations)
        EXPECT_TRUE (r.byFullFrame) << "a sequence out of line at " << r.sample;
    EXPECT_EQ (m.locks.size(), 1 + c.stops);
    EXPECT_EQ (m.rateCodes, std::vector<int> { mtcRateCode (c.rate) });
    for (const auto& seq : m.sequences)
        ASSERT_EQ (seq.reverse, c.wear == Wear::reverse) << seq.time.toString();
    if (tape.badLabel)
    {
        EXPECT_FALSE (namesLabel (m, *tape.badLabel)) << tape.badLabel->toString();
    }
    // Past a splice, the old count may run on for two sequences until the new code is confirmed.
    EXPECT_LE (unknown.size(), tape.spliceAt >= 0 ? 2u : 0u) << "sequences naming frames the tape does not have, the first " << unknown.front();

    // A full frame at the start and at each locate, naming the frame beginning at its sample.
    EXPECT_EQ (rec.midi.front().bytes[0], 0xF0);
    EXPECT_EQ (fullFrames.size(), 1 + c.stops + c.relocations);
    for (const auto& f : fullFrames)
    {
        const auto offset = fullFrameOffset (f, tape.timeline);
        ASSERT_TRUE (offset.has_value()) << "full frame at " << f.sample << " names " << f.time.toString();
        EXPECT_LE (std::abs ((double) *offset), ms) << "full frame at " << f.sample << " names " << f.time.toString();
    }
    const auto firstQuarterFrame = std::find_if (rec.midi.begin(), rec.midi.end(), [] (const auto& e) { return e.bytes[0] == 0xF1; });
    ASSERT_NE (firstQuarterFrame, rec.midi.end());
    EXPECT_LE ((double) (firstQuarterFrame->sample - tape.codeStart), 0.3 * sampleRate)
        << "the first frame decoded ends at " << (rec.frames.empty() ? -1 : rec.frames.front().endSample) << ", the code starts at " << tape.codeStart;

    if (tape.spliceAt >= 0)
    {
        ASSERT_EQ (m.relocations.size(), 1u);
        EXPECT_GE (m.relocations[0].sample, tape.spliceAt);
        EXPECT_LE ((double) (m.relocations[0].sample - tape.spliceAt), 4 * length);
    }
    if (tape.longDropoutFrom >= 0)
    {
        ASSERT_EQ (stops.size(), 1u);
        const double stoppedAfter = (double) (stops[0].lastQuarterFrame - tape.longDropoutFrom);
        EXPECT_LE (stoppedAfter, freewheel + length);
        EXPECT_GE (stoppedAfter, freewheel - 2 * length);
        const auto back = std::find_if (rec.midi.begin(), rec.midi.end(), [&] (const auto& e) { return e.sample >= tape.longDropoutTo; });
        ASSERT_NE (back, rec.midi.end());
        EXPECT_EQ (back->bytes[0], 0xF0) << "the stream comes back with a quarter frame at " << back->sample;
        const auto backQuarterFrame = std::find_if (back, rec.midi.end(), [] (const auto& e) { return e.bytes[0] == 0xF1; });
        ASSERT_NE (backQuarterFrame, rec.midi.end());
        EXPECT_LE ((double) (backQuarterFrame->sample - tape.longDropoutTo), 0.3 * sampleRate);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Tapes, WornTape,
    ::testing::Combine (::testing::Values (
        WornCase { "dropout1frame", Rate::fps25, Wear::dropout, 1 / 25.0 },
        WornCase { "dropout5frames", Rate::fps25, Wear::dropout, 5 / 25.0 },
        WornCase { "dropout600ms", Rate::fps25, Wear::dropout, 0.6 },
        WornCase { "dropout3s", Rate::fps25, Wear::dropout, 3.0, 1 },
        WornCase { "wrongMinute", Rate::fps25, Wear::wrongMinute },
        WornCase { "polaritySwap", Rate::fps25, Wear::polarity },
        WornCase { "splice", Rate::fps25, Wear::splice, 0.0, 0, 1 },
        WornCase { "reverse", Rate::fps25, Wear::reverse },
        WornCase { "wow", Rate::fps25, Wear::wow },
        WornCase { "worn", Rate::fps25, Wear::worn },
        WornCase { "dropout5frames30df", Rate::fps30df, Wear::dropout, 5 / 29.97 },
        WornCase { "wrongMinute30df", Rate::fps30df, Wear::wrongMinute },
        WornCase { "worn30df", Rate::fps30df, Wear::worn },
        WornCase { "dropout600ms24", Rate::fps24, Wear::dropout, 0.6 },
        WornCase { "splice24", Rate::fps24, Wear::splice, 0.0, 0, 1 },
        WornCase { "reverse24", Rate::fps24, Wear::reverse }),
    ::testing::Values (256, 1024)),
    wornCaseName);
// clang-format on

// Full-frame mode on the same bad frame: one message per good frame at most, each
// naming the frame that begins at its sample; none names the bad frame or a frame
// counted on from it.
TEST (WornTapeFullFrames, NoMessageNamesABadFrame)
{
    for (Rate rate : { Rate::fps25, Rate::fps30df })
        for (int blockSize : { 256, 1024 })
        {
            SCOPED_TRACE (std::string (rateName (rate)) + " block " + std::to_string (blockSize));
            const auto tape = makeTape ({ "wrongMinute", rate, Wear::wrongMinute });
            const auto rec = runProcessor (tape.signal, blockSize, true);
            MtcChase m (sampleRate);
            m.add (rec.midi);
            m.finish ((int64_t) tape.signal.samples.size());

            EXPECT_TRUE (m.sequences.empty());
            ASSERT_GT (m.fullFrames.size(), tape.timeline.size() / 2);
            EXPECT_FALSE (namesLabel (m, *tape.badLabel));
            const double length = sampleRate / framesPerSecond (rate);
            for (const auto& f : m.fullFrames)
            {
                if ((double) f.sample > (double) tape.codeEnd - length / 2)
                    continue;   // after the last frame: the code has stopped
                const auto offset = fullFrameOffset (f, tape.timeline);
                ASSERT_TRUE (offset.has_value()) << "full frame at " << f.sample << " names " << f.time.toString();
                EXPECT_LE (std::abs ((double) *offset), sampleRate / 1000.0) << "full frame at " << f.sample << " names " << f.time.toString();
            }
        }
}
