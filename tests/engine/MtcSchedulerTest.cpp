// MIDI Time Code scheduling without audio: frames are handed to the scheduler with
// the samples a decoder would report, and the messages it hands out are read back as
// a receiver would (sequences in either direction, full frames).

#include "MtcScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

struct Message
{
    int64_t due;
    std::vector<uint8_t> bytes;
};

struct Collector : MtcScheduler::Sink
{
    void mtcMessage (int64_t due, const uint8_t* bytes, int size) noexcept override
    {
        messages.push_back ({ due, std::vector<uint8_t> (bytes, bytes + size) });
    }
    void frameBegins (int64_t due, const MtcScheduler::FrameStart& frame) noexcept override { marks.push_back ({ due, frame }); }
    std::vector<Message> messages;
    std::vector<std::pair<int64_t, MtcScheduler::FrameStart>> marks;
};

// One frame as the decoder reports it.
struct FrameEvent
{
    Timecode time;
    bool reverse = false;
    int64_t last = 0;
    int64_t length = 0;
};

// Code as a tape plays it: consecutive labels at a given length per frame.
struct Tape
{
    Tape (int f, bool drop, double frameLength, int dir) : fps (f), dropFrame (drop), length (frameLength), direction (dir) {}

    int fps = 25;
    bool dropFrame = false;
    double length = 1920.0;   // samples per frame
    int direction = 1;

    std::vector<FrameEvent> frames;
    std::vector<std::pair<int64_t, double>> starts;   // label and first sample of every frame played

    // Plays `count` frames from `label`, the first beginning at `firstSample`.
    double play (int64_t label, int count, double firstSample)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto l = label + direction * i;
            const double start = firstSample + i * length;
            starts.push_back ({ FrameCount::distance (0, l, fps, dropFrame) < 0 ? l + FrameCount::framesPerDay (fps, dropFrame) : l, start });
            frames.push_back ({ FrameCount::timecodeOf (l, fps, dropFrame), direction < 0,
                                (int64_t) std::llround (start + length) - 1, (int64_t) std::llround (length) });
        }
        return firstSample + count * length;
    }

    int64_t label (const Timecode& t) const { return FrameCount::labelOf (t, fps, dropFrame); }

    // First sample of the play of a label nearest to `near`, if it was played.
    std::optional<double> startOf (int64_t label, double near = 1.0e18) const
    {
        std::optional<double> best;
        for (const auto& [l, start] : starts)
            if (l == label && (! best || std::abs (start - near) < std::abs (*best - near)))
                best = start;
        return best;
    }
};

struct Sequence
{
    int64_t piece0Due = 0;   // the piece that marks the named frame's start
    int64_t firstDue = 0, lastDue = 0;
    Timecode time;
    int rateCode = 0;
    bool reverse = false;
};

struct Received
{
    std::vector<Sequence> sequences;
    std::vector<Message> fullFrames;
    std::vector<int64_t> quarterFrames;
    int outOfOrder = 0;
};

// Assembles sequences: 0..7 forward, 7..0 in reverse.
Received receive (const std::vector<Message>& messages)
{
    Received r;
    int values[8] {};
    int64_t dues[8] {};
    int expected = -1, direction = 0;

    for (const auto& m : messages)
    {
        if (m.bytes.size() == 10)
        {
            r.fullFrames.push_back (m);
            expected = -1;
            continue;
        }
        const int piece = m.bytes[1] >> 4;
        r.quarterFrames.push_back (m.due);
        if (expected < 0 || piece != expected)
        {
            if (piece != 0 && piece != 7)
            {
                ++r.outOfOrder;
                expected = -1;
                continue;
            }
            if (expected >= 0)
                ++r.outOfOrder;
            direction = piece == 0 ? 1 : -1;
        }
        values[piece] = m.bytes[1] & 0x0F;
        dues[piece] = m.due;
        expected = piece + direction;

        if ((direction > 0 && piece == 7) || (direction < 0 && piece == 0))
        {
            Sequence s;
            s.piece0Due = dues[0];
            s.firstDue = direction > 0 ? dues[0] : dues[7];
            s.lastDue = direction > 0 ? dues[7] : dues[0];
            s.rateCode = (values[7] >> 1) & 3;
            s.time = { values[6] | ((values[7] & 1) << 4), values[4] | (values[5] << 4), values[2] | (values[3] << 4),
                       values[0] | (values[1] << 4), s.rateCode == 2 };
            s.reverse = direction < 0;
            r.sequences.push_back (s);
            expected = -1;
        }
    }
    return r;
}

Timecode fullFrameTime (const Message& m) { return { m.bytes[5] & 0x1F, m.bytes[6], m.bytes[7], m.bytes[8], (m.bytes[5] >> 5) == 2 }; }

struct Driven
{
    Collector out;
    std::vector<MtcScheduler::Verdict> verdicts;
    MtcScheduler scheduler;
};

// Feeds the frames in order, messages due before each frame's end leaving first, then
// everything due up to endSample.
void drive (Driven& run, const std::vector<FrameEvent>& frames, int64_t endSample, bool fullFrame = false,
            int64_t delay = 0, double freewheelSeconds = 1.0,
            const std::function<void (MtcScheduler&, size_t)>& beforeFrame = {})
{
    run.scheduler.prepare (sampleRate);
    run.scheduler.beginBlock (0, fullFrame, delay, (int64_t) (freewheelSeconds * sampleRate));
    for (size_t i = 0; i < frames.size(); ++i)
    {
        if (beforeFrame)
            beforeFrame (run.scheduler, i);
        const auto& f = frames[i];
        run.scheduler.emitUpTo (f.last, run.out);
        run.verdicts.push_back (run.scheduler.frameDecoded (f.time, f.reverse, f.last, f.length));
    }
    run.scheduler.emitUpTo (endSample, run.out);
}

// Offset of each sequence's piece 0 (plus the delay) from the start of the frame it names.
std::vector<double> offsets (const Received& r, const Tape& tape, int64_t delay)
{
    std::vector<double> out;
    for (const auto& s : r.sequences)
        if (auto start = tape.startOf (tape.label (s.time), (double) (s.piece0Due + delay)))
            out.push_back ((double) (s.piece0Due + delay) - *start);
    return out;
}

// Sequences that do not name the frame two on from the one before, in their direction.
int namingBreaks (const Received& r, const Tape& tape)
{
    int breaks = 0;
    for (size_t i = 1; i < r.sequences.size(); ++i)
    {
        const int dir = r.sequences[i].reverse ? -1 : 1;
        if (FrameCount::distance (tape.label (r.sequences[i - 1].time), tape.label (r.sequences[i].time), tape.fps, tape.dropFrame) != 2 * dir)
            ++breaks;
    }
    return breaks;
}

// Longest gap between quarter frames, in frames.
double longestGap (const Received& r, double length)
{
    double worst = 0.0;
    for (size_t i = 1; i < r.quarterFrames.size(); ++i)
        worst = std::max (worst, (double) (r.quarterFrames[i] - r.quarterFrames[i - 1]) / length);
    return worst;
}
} // namespace

//==============================================================================
// Steady code in both directions and at every rate: the first quarter frame soon after
// the code starts, sequences back to back naming the frame at their piece 0, pieces in
// the order of play, the rate code from the frame length, drop-frame flag and numbers.
TEST (MtcScheduler, NamesFramesInBothDirectionsAtEveryRate)
{
    struct Case
    {
        const char* name;
        int fps;
        bool dropFrame;
        double length;
        int direction;
        int expectedFps, expectedCode;
        int64_t delay;
    };
    const Case cases[] = {
        { "25", 25, false, 1920.0, 1, 25, 1, 0 },
        { "24", 24, false, 2000.0, 1, 24, 0, 0 },
        { "30", 30, false, 1600.0, 1, 30, 3, 0 },
        { "29.97df", 30, true, 1601.6, 1, 30, 2, 0 },
        { "23.976", 24, false, 2002.0, 1, 24, 0, 0 },
        { "29.97nd", 30, false, 1601.6, 1, 30, 3, 0 },
        { "25 delay 3072", 25, false, 1920.0, 1, 25, 1, 3072 },
        { "25 reverse", 25, false, 1920.0, -1, 25, 1, 0 },
        { "30df reverse", 30, true, 1601.6, -1, 30, 2, 0 },
        { "24 reverse delay 768", 24, false, 2000.0, -1, 24, 0, 768 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Tape tape { c.fps, c.dropFrame, c.length, c.direction };
        const double codeStart = 1000.0;
        const double end = tape.play (tape.label ({ 1, 0, 59, 10, c.dropFrame }), 150, codeStart);

        Driven run;
        drive (run, tape.frames, (int64_t) end, false, c.delay);
        const auto r = receive (run.out.messages);

        EXPECT_EQ (run.scheduler.detectedFps(), c.expectedFps);
        EXPECT_EQ (run.scheduler.rateCode(), c.expectedCode);
        ASSERT_GT (r.sequences.size(), 60u);
        EXPECT_EQ (r.outOfOrder, 0);
        EXPECT_EQ (namingBreaks (r, tape), 0);

        for (const auto& s : r.sequences)
        {
            EXPECT_EQ (s.reverse, c.direction < 0);
            EXPECT_EQ (s.rateCode, c.expectedCode);
        }
        // The output delay places every message earlier by as much. Code off its nominal
        // speed (23.976, 29.97 non-drop) is measured within the first frames.
        const auto o = offsets (r, tape, c.delay);
        for (size_t i = 0; i < o.size(); ++i)
            EXPECT_LE (std::abs (o[i]), i < 6 ? 8.0 : 2.0) << "sequence " << i;

        // The first quarter frame within 0.3 s of the code's start (where it leaves, the
        // delay later); a full frame first, never before the frame that tells it.
        ASSERT_FALSE (r.fullFrames.empty());
        EXPECT_LE (r.fullFrames.front().due, r.quarterFrames.front());
        EXPECT_GT (r.fullFrames.front().due, tape.frames[1].last);
        EXPECT_LT ((double) (r.quarterFrames.front() + c.delay) - codeStart, 0.3 * sampleRate);
        EXPECT_EQ (r.fullFrames.size(), 1u);
        EXPECT_LE (longestGap (r, c.length), 0.26);
    }
}

//==============================================================================
// The frame marks (one packet a frame for the network outputs): one at each frame's
// start on the same clock as the quarter frames (the delay earlier), the frames in
// the order of play with none missing or twice, the rate and speed of the code; in
// full-frame mode, one per full frame.
TEST (MtcScheduler, MarksEachFrameWhereItBegins)
{
    struct Case
    {
        const char* name;
        int fps;
        bool dropFrame;
        double length;
        int direction;
        bool fullFrame;
        int64_t delay;
    };
    const Case cases[] = {
        { "25", 25, false, 1920.0, 1, false, 0 },
        { "29.97df delay 1024", 30, true, 1601.6, 1, false, 1024 },
        { "23.976", 24, false, 2002.0, 1, false, 0 },
        { "25 reverse", 25, false, 1920.0, -1, false, 0 },
        { "30df reverse delay 512", 30, true, 1601.6, -1, false, 512 },
        { "25 full frame", 25, false, 1920.0, 1, true, 0 },
        { "30 full frame reverse", 30, false, 1600.0, -1, true, 768 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Tape tape { c.fps, c.dropFrame, c.length, c.direction };
        const double end = tape.play (tape.label ({ 0, 59, 59, 10, c.dropFrame }), 120, 1000.0);

        Driven run;
        drive (run, tape.frames, (int64_t) end, c.fullFrame, c.delay, 0.0);
        const auto& marks = run.out.marks;
        ASSERT_GT (marks.size(), 100u);

        for (size_t i = 0; i < marks.size(); ++i)
        {
            const auto& [due, frame] = marks[i];
            SCOPED_TRACE ("mark " + std::to_string (i) + " " + frame.time.toSmpteString());
            EXPECT_EQ (frame.fps, c.fps);
            EXPECT_EQ (frame.time.dropFrame, c.dropFrame);
            EXPECT_NEAR (frame.speed, c.direction * c.length / (c.dropFrame ? 1601.6 : sampleRate / c.fps), 0.02);
            const auto label = tape.label (frame.time);
            if (i > 0)
            {
                EXPECT_EQ (FrameCount::distance (tape.label (marks[i - 1].second.time), label, c.fps, c.dropFrame), c.direction);
            }
            // The sequence running when the code ends finishes: its last frame may be
            // one the tape never played.
            const auto start = tape.startOf (label, (double) (due + c.delay));
            if (! start.has_value())
            {
                EXPECT_GE (i + 2, marks.size());
                continue;
            }
            // Full frames are sent after the frame that tells them, never before it.
            if (c.fullFrame)
                EXPECT_LE (std::abs ((double) (due + c.delay) - *start), c.length + 2.0);
            else
                EXPECT_LE (std::abs ((double) (due + c.delay) - *start), i < 6 ? 8.0 : 2.0);
        }
    }
}

// Over a dropout shorter than the freewheel time the marks run on, one a frame; a
// jump relocates them: one break in the count, where the code jumped, and no frame
// marked twice; after a dropout longer than the freewheel they stop, and start again
// with the code.
TEST (MtcScheduler, MarksFreewheelAndRelocateAsTheStreamDoes)
{
    struct Case
    {
        const char* name;
        int64_t secondRunFrom;   // frames after the first run's last label
        int missingFrames;       // silence between the runs, in frames
        int expectedBreaks;
    };
    const Case cases[] = {
        { "dropout of 10 frames", 11, 10, 0 },
        { "jump of 500 frames", 500, 0, 1 },
        { "dropout of 3 s", 76, 75, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Tape tape { 25, false, 1920.0, 1 };
        double at = tape.play (tape.label ({ 1, 0, 0, 0 }), 50, 0.0);
        at += c.missingFrames * tape.length;
        tape.play (tape.label ({ 1, 0, 0, 0 }) + 49 + c.secondRunFrom, 50, at);

        Driven run;
        drive (run, tape.frames, (int64_t) (tape.starts.back().second + 2 * sampleRate), false, 0, 1.0);
        const auto& marks = run.out.marks;
        ASSERT_GT (marks.size(), 80u);
        int breaks = 0;
        for (size_t i = 1; i < marks.size(); ++i)
        {
            const auto step = FrameCount::distance (tape.label (marks[i - 1].second.time), tape.label (marks[i].second.time), 25, false);
            EXPECT_NE (step, 0) << "frame marked twice: " << marks[i].second.time.toString();
            if (step != 1)
                ++breaks;
            EXPECT_GT (marks[i].first, marks[i - 1].first);
        }
        EXPECT_EQ (breaks, c.expectedBreaks);
    }
}

//==============================================================================
// Frames that break the count, and real jumps.
TEST (MtcScheduler, BadFramesAreIgnoredAndJumpsLocate)
{
    struct Case
    {
        const char* name;
        // Frame index at which the tape is changed, and how.
        int at;
        enum { wrongMinute, lostFrame24, locateToZero, splice, reverseTurn, twoBadInARow } kind;
        bool expectLocate;
    };
    const Case cases[] = {
        { "wrong minute", 60, Case::wrongMinute, false },
        { "frame 24 lost", 0, Case::lostFrame24, false },
        { "locate to :00 from :23", 70, Case::locateToZero, true },
        { "splice", 70, Case::splice, true },
        { "turn to reverse", 70, Case::reverseTurn, true },
        { "two unrelated bad frames", 60, Case::twoBadInARow, false },
    };

    for (bool fullFrame : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (fullFrame ? " full frames" : " quarter frames"));
            Tape tape { 25, false, 1920.0, 1 };
            double at = 1000.0;
            int64_t badLabel = -1;

            if (c.kind == Case::lostFrame24)
            {
                // 10:00:00:20 on, with the frame numbered 24 of the first second missing.
                at = tape.play (tape.label ({ 10, 0, 0, 20 }), 4, at);
                at += tape.length;
                tape.play (tape.label ({ 10, 0, 1, 0 }), 100, at);
            }
            else if (c.kind == Case::locateToZero)
            {
                at = tape.play (tape.label ({ 10, 0, 0, 0 }), 74, at);   // ends on 10:00:02:23
                tape.play (tape.label ({ 10, 5, 0, 0 }), 80, at);
            }
            else if (c.kind == Case::splice)
            {
                at = tape.play (tape.label ({ 10, 0, 0, 0 }), c.at, at);
                tape.play (tape.label ({ 3, 30, 0, 10 }), 80, at);
            }
            else if (c.kind == Case::reverseTurn)
            {
                at = tape.play (tape.label ({ 10, 0, 0, 0 }), c.at, at);
                tape.direction = -1;
                tape.play (tape.label ({ 10, 0, 2, 10 }), 80, at);
            }
            else
            {
                tape.play (tape.label ({ 10, 0, 0, 0 }), 150, at);
                auto& bad = tape.frames[(size_t) c.at];
                bad.time.minutes = 7;
                badLabel = tape.label (bad.time);
                if (c.kind == Case::twoBadInARow)
                    tape.frames[(size_t) c.at + 1].time.hours = 3;
            }

            Driven run;
            drive (run, tape.frames, tape.frames.back().last + 1, fullFrame);
            const auto r = receive (run.out.messages);

            EXPECT_EQ (run.scheduler.detectedFps(), 25);
            EXPECT_EQ (std::count (run.verdicts.begin(), run.verdicts.end(), MtcScheduler::Verdict::located),
                       c.expectLocate ? 2 : 1);   // the start, and the jump

            if (fullFrame)
            {
                for (const auto& m : r.fullFrames)
                {
                    EXPECT_NE (tape.label (fullFrameTime (m)), badLabel);
                    EXPECT_EQ (m.bytes[5] >> 5, 1);
                }
                // One message per frame (the bad one replaced by the line's frame).
                EXPECT_GE (r.fullFrames.size() + 2, tape.frames.size());
                continue;
            }

            for (const auto& s : r.sequences)
            {
                EXPECT_NE (tape.label (s.time), badLabel);
                EXPECT_EQ (s.rateCode, 1);
            }
            EXPECT_EQ (r.outOfOrder, 0);
            EXPECT_EQ (namingBreaks (r, tape), c.expectLocate ? 1 : 0);
            EXPECT_EQ (r.fullFrames.size(), c.expectLocate ? 2u : 1u);
            if (c.expectLocate)
            {
                // The full frame at the jump names the frame that begins at its moment.
                const auto& ff = r.fullFrames.back();
                auto start = tape.startOf (tape.label (fullFrameTime (ff)));
                ASSERT_TRUE (start.has_value());
                EXPECT_NEAR ((double) ff.due, *start, 2.0);
            }
            for (double o : offsets (r, tape, 0))
                EXPECT_LE (std::abs (o), 2.0);
        }
}

//==============================================================================
// Dropouts: freewheel over those shorter than the freewheel time, stop after it, and a
// fresh start when the code comes back; code running down stops the stream at once.
TEST (MtcScheduler, FreewheelsOverDropoutsAndStopsWhenTheCodeRunsDown)
{
    struct Case
    {
        const char* name;
        int missingFrames;        // frames lost in the dropout (0: none)
        double freewheelSeconds;
        bool runDown;             // the tape slows to a stop instead
        bool expectBreak;         // the stream stops and starts again
    };
    const Case cases[] = {
        { "1 frame", 1, 1.0, false, false },
        { "5 frames", 5, 1.0, false, false },
        { "0.6 s", 15, 1.0, false, false },
        { "3 s", 75, 1.0, false, true },
        { "0.6 s, freewheel off", 15, 0.0, false, true },
        { "5 frames, freewheel 10 s", 5, 10.0, false, false },
        { "running down", 0, 1.0, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Tape tape { 25, false, 1920.0, 1 };
        double at = tape.play (tape.label ({ 1, 0, 0, 0 }), 50, 0.0);
        double codeStopped = at;
        if (c.runDown)
        {
            // Each frame 6 % longer than the one before, then nothing.
            for (int i = 0; i < 8; ++i)
            {
                tape.length *= 1.06;
                at = tape.play (tape.label ({ 1, 0, 2, 0 }) + i, 1, at);
            }
            codeStopped = at;
        }
        else
        {
            at += c.missingFrames * tape.length;
            tape.play (tape.label ({ 1, 0, 2, 0 }) + c.missingFrames, 50, at);
        }

        Driven run;
        drive (run, tape.frames, (int64_t) (tape.starts.back().second + 5 * sampleRate), false, 0, c.freewheelSeconds);
        const auto r = receive (run.out.messages);
        // A break is a gap of more than two frames before the code is back (none comes
        // back after running down: the stream just ends).
        const bool broke = longestGap (r, 1920.0) > 2.0;
        if (! c.runDown)
        {
            EXPECT_EQ (broke, c.expectBreak);
        }
        EXPECT_EQ (r.outOfOrder, 0);

        if (! c.expectBreak)
        {
            EXPECT_EQ (namingBreaks (r, tape), 0);
            EXPECT_EQ (r.fullFrames.size(), 1u);
            // On the line across the dropout: each piece 0 at the start of the frame it names.
            for (double o : offsets (r, tape, 0))
                EXPECT_LE (std::abs (o), 2.0);
        }
        else if (! c.runDown)
        {
            // The last quarter frame before the gap within the freewheel time and a
            // frame of the code's end; a full frame when the code is back.
            const auto stopped = std::find_if (r.quarterFrames.begin() + 1, r.quarterFrames.end(),
                                               [] (const int64_t& q) { return q - *(&q - 1) > 2 * 1920; });
            ASSERT_NE (stopped, r.quarterFrames.end());
            // Without freewheel the sequence under way when the code stopped finishes.
            const double underWay = c.freewheelSeconds > 0.0 ? 0.0 : 2.0 * 1920.0;
            EXPECT_LE ((double) *(stopped - 1), codeStopped + c.freewheelSeconds * sampleRate + 1920.0 + underWay);
            EXPECT_EQ (r.fullFrames.size(), 2u);
        }
        else
        {
            EXPECT_LE ((double) r.quarterFrames.back(), codeStopped + 3.0 * tape.length);
        }
    }
}

//==============================================================================
// Rate learning: from the length and numbers, never moved by a single odd frame; a
// new rate takes a second of consistent code.
TEST (MtcScheduler, LearnsTheRateAndKeepsIt)
{
    // 25 fps code that becomes 30 fps code (another tape spliced on, same labels on).
    Tape tape { 25, false, 1920.0, 1 };
    double at = tape.play (tape.label ({ 0, 0, 10, 0 }), 100, 0.0);
    const auto changeAt = tape.frames.size();
    Tape other { 30, false, 1600.0, 1 };
    other.play (other.label ({ 0, 0, 20, 0 }), 90, at);

    Driven run;
    std::vector<int> fpsAfter;
    auto frames = tape.frames;
    frames.insert (frames.end(), other.frames.begin(), other.frames.end());
    drive (run, frames, other.frames.back().last, false, 0, 1.0,
           [&] (MtcScheduler& s, size_t) { fpsAfter.push_back (s.detectedFps()); });
    fpsAfter.push_back (run.scheduler.detectedFps());

    // Known from the second frame on, and kept over the splice until the new code's
    // length or numbers have shown for up to a second that its rate is another.
    EXPECT_EQ (fpsAfter[2], 25);
    EXPECT_TRUE (std::all_of (fpsAfter.begin() + 2, fpsAfter.begin() + (ptrdiff_t) changeAt + 3, [] (int f) { return f == 25; }));
    const auto changed = std::find (fpsAfter.begin() + (ptrdiff_t) changeAt, fpsAfter.end(), 30);
    ASSERT_NE (changed, fpsAfter.end());
    EXPECT_LE (changed - fpsAfter.begin() - (ptrdiff_t) changeAt, 31);
    EXPECT_EQ (fpsAfter.back(), 30);
    EXPECT_EQ (run.scheduler.rateCode(), 3);
}

// A restart of the device mid-sequence starts everything afresh: nothing from before
// falls due afterwards, and the next stream begins with a full frame.
TEST (MtcScheduler, RestartMidSequenceForgetsThePast)
{
    Tape tape { 25, false, 1920.0, 1 };
    tape.play (tape.label ({ 5, 0, 0, 0 }), 40, 0.0);
    Driven run;
    drive (run, tape.frames, tape.frames[20].last + 700, false, 3072);   // stops mid-sequence
    run.out.messages.clear();

    // The device comes back with its sample count from 0 and the same tape further on.
    Tape later { 25, false, 1920.0, 1 };
    later.play (later.label ({ 5, 0, 30, 0 }), 40, 0.0);
    run.scheduler.prepare (sampleRate);
    run.scheduler.beginBlock (0, false, 3072, (int64_t) sampleRate);
    for (const auto& f : later.frames)
    {
        run.scheduler.emitUpTo (f.last, run.out);
        run.scheduler.frameDecoded (f.time, f.reverse, f.last, f.length);
    }
    const auto r = receive (run.out.messages);
    ASSERT_FALSE (run.out.messages.empty());
    EXPECT_EQ (run.out.messages.front().bytes.size(), 10u);
    EXPECT_EQ (r.outOfOrder, 0);
    for (double o : offsets (r, later, 3072))
        EXPECT_LE (std::abs (o), 2.0);
}

// A new output delay (the device's period changed while running): the stream is back
// on the line within 0.2 s.
TEST (MtcScheduler, FollowsAChangeOfOutputDelay)
{
    for (auto [from, to] : { std::pair<int64_t, int64_t> { 3072, 768 }, { 768, 3072 }, { 768, 1280 } })
    {
        SCOPED_TRACE (std::to_string (from) + " to " + std::to_string (to));
        Tape tape { 25, false, 1920.0, 1 };
        tape.play (tape.label ({ 5, 0, 0, 0 }), 200, 0.0);
        const int64_t changeAt = tape.frames[100].last;

        Driven run;
        run.scheduler.prepare (sampleRate);
        int64_t delay = from;
        for (const auto& f : tape.frames)
        {
            if (f.last >= changeAt)
                delay = to;
            run.scheduler.beginBlock (f.last - 1919, false, delay, (int64_t) sampleRate);
            run.scheduler.emitUpTo (f.last, run.out);
            run.scheduler.frameDecoded (f.time, f.reverse, f.last, f.length);
        }
        const auto r = receive (run.out.messages);
        EXPECT_EQ (r.outOfOrder, 0);
        for (const auto& s : r.sequences)
        {
            const auto start = tape.startOf (tape.label (s.time));
            if (! start || s.piece0Due < changeAt - from)
                continue;
            const double offset = (double) (s.piece0Due + to) - *start;
            if ((double) s.piece0Due > (double) changeAt + 0.2 * sampleRate)
            {
                EXPECT_LE (std::abs (offset), 2.0) << "sequence at " << s.piece0Due;
            }
        }
    }
}

// The code moves on the sample clock (a player or device that lost a cycle), with or
// without a dropout around it: no locate, the count unbroken, and back on the line
// within a quarter second of the end of the first frame that shows it (the second
// confirms the move; the sequence under way, or the next, takes it up).
TEST (MtcScheduler, FollowsTheCodeWhenItMovesByUpToAFrame)
{
    struct Case { double shift; int missingFrames; int64_t delay; };
    for (const auto& c : { Case { 256.0, 0, 768 }, Case { -256.0, 0, 768 }, Case { 1024.0, 0, 3072 }, Case { -1024.0, 0, 3072 },
                           Case { 1024.0, 15, 3072 }, Case { 512.0, 5, 1536 } })
    {
        SCOPED_TRACE ("shift " + std::to_string ((int) c.shift) + " after " + std::to_string (c.missingFrames) + " lost frames");
        Tape tape { 25, false, 1920.0, 1 };
        double at = tape.play (tape.label ({ 2, 0, 0, 0 }), 60, 0.0);
        at += c.missingFrames * tape.length + c.shift;
        const double shownAt = at + tape.length;   // the first frame that shows the move has ended
        tape.play (tape.label ({ 2, 0, 2, 10 }) + c.missingFrames, 60, at);

        Driven run;
        drive (run, tape.frames, tape.frames.back().last, false, c.delay);
        const auto r = receive (run.out.messages);
        EXPECT_EQ (r.fullFrames.size(), 1u);
        EXPECT_EQ (namingBreaks (r, tape), 0);
        EXPECT_EQ (r.outOfOrder, 0);
        EXPECT_LE (longestGap (r, tape.length), 0.35);
        for (const auto& s : r.sequences)
        {
            const auto arrives = (double) (s.piece0Due + c.delay);
            const auto start = tape.startOf (tape.label (s.time), arrives);
            if (start && (arrives < at - 2 * tape.length || arrives > shownAt + 0.25 * sampleRate))
            {
                EXPECT_LE (std::abs (arrives - *start), 2.0) << "sequence at " << s.piece0Due;
            }
        }
    }
}

//==============================================================================
namespace
{
// Drives the scheduler in device blocks as the processor does: each frame is taken in
// during the block in which the reader reports it (`lag` samples after its end, as the
// reader's filters delay it), what is due before its end leaving first; then the rest
// of the block. Each message is sent where it is due, or at the start of the block
// that hands it out when that is later.
struct BlockRun
{
    struct Sent : MtcScheduler::Sink
    {
        int64_t blockStart = 0;
        std::vector<Message> messages;   // due: the sample it leaves at
        void mtcMessage (int64_t due, const uint8_t* bytes, int size) noexcept override
        {
            messages.push_back ({ std::max (due, blockStart), std::vector<uint8_t> (bytes, bytes + size) });
        }
    } out;
    MtcScheduler scheduler;

    void run (const std::vector<FrameEvent>& frames, int period, bool fullFrame, int64_t delay, int64_t lag)
    {
        scheduler.prepare (sampleRate);
        size_t next = 0;
        for (int64_t b = 0; next < frames.size(); b += period)
        {
            out.blockStart = b;
            scheduler.beginBlock (b, fullFrame, delay, (int64_t) sampleRate);
            for (; next < frames.size() && frames[next].last + lag < b + period; ++next)
            {
                const auto& f = frames[next];
                scheduler.emitUpTo (f.last, out);
                scheduler.frameDecoded (f.time, f.reverse, f.last, f.length);
            }
            scheduler.emitUpTo (b + period - 1, out);
        }
    }
};

// Code played with wow: frame i begins off its even place by the tape's position error,
// depth / (2 pi hz) seconds at most.
Tape wowTape (double depth, double hz, int frames)
{
    Tape tape { 25, false, 1920.0, 1 };
    const auto first = tape.label ({ 1, 0, 0, 0 });
    for (int i = 0; i < frames; ++i)
    {
        const double t = i * tape.length / sampleRate;
        const double w = 2.0 * 3.14159265358979323846 * hz;
        const double start = i * tape.length + sampleRate * depth / w * std::sin (w * t);
        tape.starts.push_back ({ first + i, start });
    }
    for (int i = 0; i < frames; ++i)
    {
        const double end = i + 1 < frames ? tape.starts[(size_t) i + 1].second : tape.starts[(size_t) i].second + tape.length;
        tape.frames.push_back ({ FrameCount::timecodeOf (first + i, 25, false), false, (int64_t) std::llround (end) - 1, (int64_t) std::llround (end - tape.starts[(size_t) i].second) });
    }
    return tape;
}
}   // namespace

// Wow of 0.3 % at every rate a tape's has, with messages placed up to four frames ahead
// of the code (a period of 2048 and its output delay): a parabola through the last few
// frames extrapolates a slow wow well and overshoots a fast one by more than a
// millisecond, the straight line the other way round. Sequences and full frames stay
// within 0.75 ms of their frames' starts throughout.
TEST (MtcScheduler, FollowsWowOfEveryRateFarAhead)
{
    for (const double hz : { 0.5, 1.0, 2.0 })
        for (const bool fullFrame : { false, true })
        {
            SCOPED_TRACE ("wow at " + std::to_string (hz) + " Hz, " + (fullFrame ? "full frames" : "quarter frames"));
            const auto tape = wowTape (0.003, hz, 500);
            const int period = 2048;
            const int64_t delay = 3 * period;
            BlockRun run;
            run.run (tape.frames, period, fullFrame, delay, 0);

            double worst = 0.0;
            auto judge = [&] (int64_t at, const Timecode& time) {
                const auto arrives = (double) (at + delay);
                if (arrives < 2.0 * sampleRate || arrives > tape.starts.back().second)
                    return;   // the line settling, and the freewheel after the code
                const auto start = tape.startOf (tape.label (time), arrives);
                ASSERT_TRUE (start.has_value());
                worst = std::max (worst, std::abs (arrives - *start));
            };
            const auto r = receive (run.out.messages);
            if (fullFrame)
                for (const auto& m : r.fullFrames)
                    judge (m.due, fullFrameTime (m));
            else
                for (const auto& s : r.sequences)
                    judge (s.piece0Due, s.time);
            EXPECT_LE (worst, 0.75e-3 * sampleRate);
        }
}

// The reader reports frames some samples after they end (its filters delay the
// signal), and after a block's messages up to there have gone: a full frame, or the
// first sequence after a start, names the frame that begins where it can still leave,
// not one whose start has passed (which would leave late, at the next block's start).
TEST (MtcScheduler, FramesReportedLateNameAFrameStillToCome)
{
    struct Case
    {
        bool fullFrame;
        int period;
        int64_t lag;
    };
    for (const auto& c : { Case { true, 1024, 240 }, Case { true, 512, 400 }, Case { false, 1024, 240 } })
    {
        SCOPED_TRACE (std::string (c.fullFrame ? "full frames" : "quarter frames") + ", period " + std::to_string (c.period) + ", reported " + std::to_string (c.lag) + " samples late");
        Tape tape { 30, false, 1600.0, 1 };
        tape.play (tape.label ({ 3, 0, 0, 0 }), 300, 0.0);
        const int64_t delay = 3 * c.period;
        BlockRun run;
        run.run (tape.frames, c.period, c.fullFrame, delay, c.lag);

        const auto r = receive (run.out.messages);
        EXPECT_GE (r.fullFrames.size(), c.fullFrame ? 290u : 1u);
        const double codeEnd = tape.starts.back().second;
        for (const auto& m : r.fullFrames)
        {
            if ((double) (m.due + delay) > codeEnd)
                continue;   // the freewheel after the code
            const auto start = tape.startOf (tape.label (fullFrameTime (m)), (double) (m.due + delay));
            ASSERT_TRUE (start.has_value());
            EXPECT_LE (std::abs ((double) (m.due + delay) - *start), 2.0) << "full frame " << fullFrameTime (m).toString() << " at " << m.due;
        }
        for (const auto& s : r.sequences)
        {
            if ((double) (s.piece0Due + delay) > codeEnd)
                continue;
            const auto start = tape.startOf (tape.label (s.time), (double) (s.piece0Due + delay));
            ASSERT_TRUE (start.has_value());
            EXPECT_LE (std::abs ((double) (s.piece0Due + delay) - *start), 2.0) << "sequence " << s.time.toString() << " at " << s.piece0Due;
        }
    }
}
