/*
 * Plays a planned tape session through the real plugin processor and records the truth beside what
 * the processor heard, sent and showed. Reels are first rendered to audio plus a list of frames,
 * damage included. Transport then moves a position over that audio, and the play lambda in
 * runSession turns the movement into input samples and truth frames. Each pass of the main loop
 * handles due device events, moves the machine, tells the clock tracker and processor about lost
 * samples, runs one block and collects the results. World time in seconds ties it together:
 * segmentWorld plus deviceSample over rate.
 */
#include "SessionRunner.h"

#include "CallCounter.h"
#include "LtcFrameWriter.h"
#include "MtcTimeline.h"
#include "PluginProcessor.h"
#include "midi_out/DeviceClockTracker.h"

#include <ltc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

namespace sim
{
namespace
{
constexpr double tapeRate = 48000.0;          // reels are striped at this rate
constexpr double writerPeak = 90.0 / 127.0;   // the frame writer's level at -3 dB

//==============================================================================
// A reel as striped: its audio at tapeRate and where each frame lies on it.
struct TapeFrame
{
    // Starts must rise from frame to frame, because frameAt searches them by bisection.
    double start = 0.0;   // tape sample of its first sample
    // Running frame count that wraps at midnight; time is the same count as a timecode.
    int64_t label = 0;
    Timecode time;
    bool intact = true;   // recorded whole, right and audible
    bool onTape = true;   // there at all: no dropout, above the reader's floor
    // In dB. Dips lower it, and the leader after the recording carries -200.
    double level = 0.0;
};

struct Tape
{
    std::vector<float> audio;
    std::vector<TapeFrame> frames;
    const CodeKind* kind = nullptr;
    std::vector<double> badAt;   // tape seconds of damage that spoils a frame

    // The frame holding tape sample x (-1 before the first).
    int frameAt (double x) const
    {
        // Finds the first frame that starts after x and steps back one. With starts 0, 1920 and
        // 3840, x = 1920 gives index 2 - 1 = 1, so a boundary belongs to the frame it opens.
        auto it = std::upper_bound (frames.begin(), frames.end(), x, [] (double v, const TapeFrame& f) { return v < f.start; });
        return (int) (it - frames.begin()) - 1;
    }
    double frameEnd (int i) const { return i + 1 < (int) frames.size() ? frames[(size_t) i + 1].start : (double) audio.size(); }
};

// Renders one reel in three stages: whole frames with their splices and wrong times, then the
// silent leader's frames, then damage applied in place to the finished audio. The damage comes
// last because it looks its frames up by tape position and may run over many of them.
Tape stripe (const Reel& reel, uint32_t userBits)
{
    Tape tape;
    const auto& k = codeKinds()[(size_t) reel.kind];
    tape.kind = &k;
    // Often a fraction: 1920 samples at 25 fps, but about 1601.6 at 30000/1001. Frame starts are
    // therefore taken from the audio actually written, not from multiples of this.
    const double frameLength = tapeRate / k.stripedFps;
    const auto total = (size_t) (reel.seconds * tapeRate);
    // The last frame is written whole and can run past total, hence the extra room.
    tape.audio.reserve (total + 4096);

    LtcFrameWriter writer;
    writer.prepare (tapeRate);
    writer.setUserBits (userBits);
    std::vector<float> frame ((size_t) (frameLength * 2.0) + 16);

    // Divides the writer's own peak out, so that levelDb becomes the peak on tape. For -10 dB:
    // 0.316 / 0.709 = 0.446, and 0.709 * 0.446 is 0.316 again.
    const float gain = (float) (std::pow (10.0, reel.levelDb / 20.0) / writerPeak);
    int64_t label = FrameCount::labelOf (reel.start, k.labelFps, k.drop);
    const int64_t day = FrameCount::framesPerDay (k.labelFps, k.drop);
    // Both cursors only move forward, by at most one entry per pass. Wrong times are sorted below;
    // splices have to be listed in time order already.
    size_t nextSplice = 0, nextWrong = 0;
    auto wrong = reel.wrongTimeFrames;
    std::sort (wrong.begin(), wrong.end());
    float polarity = 1.0f;

    while (tape.audio.size() < total)
    {
        const double start = (double) tape.audio.size();
        TapeFrame f;
        f.start = start;
        f.label = label;
        f.time = FrameCount::timecodeOf (label, k.labelFps, k.drop);
        f.time.dropFrame = k.drop;
        f.level = reel.levelDb;

        // The wrong time goes only into the written code. f.time keeps the count the tape should
        // show, so the truth stays right while the audio is wrong.
        Timecode written = f.time;
        // Picks the frame that holds the given moment. At 25 fps, 2 s is sample 96000: the frame
        // starting at 94080 ends there and is passed over, the one starting at 96000 takes it. A
        // second entry in the same frame falls on the next one.
        if (nextWrong < wrong.size() && wrong[nextWrong] * tapeRate < start + frameLength)
        {
            written.minutes = (written.minutes + 7) % 60;
            f.intact = false;
            tape.badAt.push_back (start / tapeRate);
            ++nextWrong;
        }

        writer.beginFrame (written, k.labelFps, frameLength, false);
        // n is the length the writer really produced, and the next frame's start follows from it.
        const int n = writer.write (frame.data(), nullptr, (int) frame.size());
        int keep = n, skip = 0;

        if (nextSplice < reel.splices.size() && reel.splices[nextSplice].at * tapeRate < start + n)
        {
            // The cut: this frame ends early, and the joined code starts part way into a frame.
            const auto& s = reel.splices[nextSplice++];
            // A cut at 1.01 s in a frame that starts at sample 48000 keeps 480 samples. At least
            // one is kept, so the frame still takes up room and the next start is greater.
            keep = std::max (1, (int) (s.at * tapeRate - start));
            f.intact = false;
            for (int i = 0; i < keep; ++i)
                tape.audio.push_back (polarity * gain * frame[(size_t) i]);
            tape.frames.push_back (f);

            label = FrameCount::labelOf (s.to, k.labelFps, k.drop);
            // Flipped after the cut frame is stored, so the old side keeps its polarity. The new
            // one holds until another inverting splice.
            if (s.invert)
                polarity = -polarity;
            TapeFrame g;
            // Where the joined piece begins on this tape, which is part way into its code. With
            // its head missing the frame cannot be read, so it is not intact.
            g.start = (double) tape.audio.size();
            g.label = label;
            g.time = FrameCount::timecodeOf (label, k.labelFps, k.drop);
            g.time.dropFrame = k.drop;
            g.intact = false;
            g.level = reel.levelDb;
            writer.beginFrame (g.time, k.labelFps, frameLength, false);
            const int m = writer.write (frame.data(), nullptr, (int) frame.size());
            // With phase 0.25 and 1920 samples, 480 are left out and 1440 follow the cut.
            skip = (int) (s.phase * m);
            for (int i = skip; i < m; ++i)
                tape.audio.push_back (polarity * gain * frame[(size_t) i]);
            tape.frames.push_back (g);
            label = (label + 1) % day;
            // Both pieces are already stored, so the ordinary append below must not run. Counting
            // goes on from the splice's target plus one.
            continue;
        }

        for (int i = 0; i < keep; ++i)
            tape.audio.push_back (polarity * gain * frame[(size_t) i]);
        tape.frames.push_back (f);
        // Wraps at midnight: at 25 fps without drop frame, 2159999 is followed by 0.
        label = (label + 1) % day;
    }

    // Past the end of the recording the leader runs on: no code, but the count a
    // freewheel may still name.
    for (int i = 0; i < (int) (30.0 * k.stripedFps); ++i)
    {
        TapeFrame f;
        f.start = (double) tape.audio.size() + i * frameLength;
        f.label = label;
        f.time = FrameCount::timecodeOf (label, k.labelFps, k.drop);
        f.time.dropFrame = k.drop;
        f.intact = f.onTape = false;
        f.level = -200.0;
        tape.frames.push_back (f);
        label = (label + 1) % day;
    }

    // Marks each frame touched by the range, even in part. At 25 fps a dropout from 1.0 to 1.1 s
    // is samples 48000 to 52800: frames starting at 48000, 49920 and 51840 are struck, the one at
    // 53760 is not.
    auto spoil = [&tape] (double from, double to) {
        for (int i = std::max (0, tape.frameAt (from)); i < (int) tape.frames.size() && tape.frames[(size_t) i].start < to; ++i)
        {
            tape.frames[(size_t) i].intact = false;
            tape.frames[(size_t) i].onTape = false;
        }
    };

    // A flipped bit: the signal inverted from the middle of a time digit's bit cell on.
    for (double x : reel.flippedBits)
    {
        const int i = tape.frameAt (x * tapeRate);
        if (i < 0)
            continue;
        // The frame's index chooses the bit, so that damage at different places hits different
        // digits.
        static constexpr int bits[] = { 1, 2, 17, 18, 33, 34, 49, 50 };
        const double cell = frameLength / 80.0;
        // LTC is biphase mark code: a one has a transition in the middle of its cell, a zero has
        // none. Inverting from mid-cell adds or removes just that transition. With 24-sample
        // cells, frame 3 takes bit 18, so the flip starts 18.5 * 24 = 444 samples in.
        const auto from = (size_t) (tape.frames[(size_t) i].start + (bits[(size_t) i % 8] + 0.5) * cell);
        // Runs to the end of the tape, since turning the signal back would make another false
        // transition. The later bits read the same either way up.
        for (size_t s = from; s < tape.audio.size(); ++s)
            tape.audio[s] = -tape.audio[s];
        tape.frames[(size_t) i].intact = false;
        tape.badAt.push_back (x);
    }
    for (double x : reel.polaritySwaps)
    {
        // Starts at the exact moment and not at a cell's middle, so what it does to the code
        // depends on where it lands. Only the frame there is struck; the rest of the tape is
        // merely upside down.
        for (auto s = (size_t) (x * tapeRate); s < tape.audio.size(); ++s)
            tape.audio[s] = -tape.audio[s];
        const int i = tape.frameAt (x * tapeRate);
        if (i >= 0)
            tape.frames[(size_t) i].intact = false;
        tape.badAt.push_back (x);
    }
    for (const auto& d : reel.dropouts)
    {
        // The end is clamped to the audio, and min (from, to) below turns a dropout that starts
        // past the end into an empty range instead of a reversed one.
        const auto from = (size_t) (d.from * tapeRate), to = std::min (tape.audio.size(), (size_t) (d.to * tapeRate));
        std::fill (tape.audio.begin() + (std::ptrdiff_t) std::min (from, to), tape.audio.begin() + (std::ptrdiff_t) to, 0.0f);
        spoil ((double) from, (double) to);
    }
    for (const auto& d : reel.dips)
    {
        const auto g = (float) std::pow (10.0, d.db / 20.0);
        const auto from = (size_t) (d.from * tapeRate), to = std::min (tape.audio.size(), (size_t) (d.to * tapeRate));
        for (size_t s = std::min (from, to); s < to; ++s)
            tape.audio[s] *= g;
        // A frame only partly inside the dip is given the dip's full depth.
        for (int i = std::max (0, tape.frameAt ((double) from)); i < (int) tape.frames.size() && tape.frames[(size_t) i].start < (double) to; ++i)
        {
            auto& f = tape.frames[(size_t) i];
            // Levels add in dB: a reel at -10 with a dip of -20 lands at -30 and stays readable,
            // while a dip of -30 gives -40 and the frame counts as gone.
            f.level = std::min (f.level, reel.levelDb + d.db);
            // libltc reads nothing below about -40 dBFS: such a frame is as good as gone.
            if (f.level < -38.0)
                f.intact = f.onTape = false;
        }
    }
    return tape;
}

//==============================================================================
// The machine: where on which reel it is and how fast it moves, sample by sample.
struct Transport
{
    // Borrowed from runSession along with the tapes and the record, which must outlive the
    // transport. Tapes are indexed by the plan's reel numbers.
    const Plan& plan;
    std::vector<Tape>& tapes;
    SessionRecord& record;

    // Stays -1 until a newReel step; until then the input is silence.
    int reel = -1;
    double position = 0.0;   // tape samples
    // Speed as last played. enter reads it as the point from which the next ramp starts.
    double speed = 0.0;      // tape seconds per second, signed
    // Must always match position: cue finds it by search, and play steps it one frame at a time.
    int frame = -1;          // frame holding position
    size_t step = 0;
    double stepStart = 0.0;
    double stepSpeedFrom = 0.0;
    bool steady = false;

    Transport (const Plan& p, std::vector<Tape>& t, SessionRecord& r) : plan (p), tapes (t), record (r) {}

    // Holds on to the last step once the plan has run out. The plan needs at least one step, as
    // size() - 1 would wrap on an empty list.
    const TransportStep& current() const { return plan.steps[std::min (step, plan.steps.size() - 1)]; }

    void event (WorldEvent::Kind k, double t, double until, std::string what = {})
    {
        record.events.push_back ({ k, t, until, std::move (what) });
    }

    // Jumps without recording truth frames for what is passed over. Needs a reel to be loaded.
    void cue (double tapeSeconds)
    {
        position = tapeSeconds * tapeRate;
        frame = tapes[(size_t) reel].frameAt (position);
    }

    // Moves to the step due at world time t; returns false after the last.
    bool beginStepsUpTo (double t)
    {
        // A loop, so that several short or zero-length steps can fall due at once. stepStart grows
        // by the planned durations and is not set to t: a 2 s step noticed at 2.0003 still hands
        // over at 2.0, and lateness does not add up.
        while (step < plan.steps.size() && t >= stepStart + plan.steps[step].seconds)
        {
            stepStart += plan.steps[step].seconds;
            ++step;
            if (step < plan.steps.size())
                enter (plan.steps[step], stepStart);
        }
        return step < plan.steps.size();
    }

    void enter (const TransportStep& s, double t)
    {
        // speed still belongs to the step that just ended; newReel and locate override this
        // because they do not ramp.
        stepSpeedFrom = speed;
        using K = TransportStep::Kind;
        switch (s.kind)
        {
            case K::newReel:
                reel = s.reel;
                cue (s.cueTo);
                speed = 0.0;
                stepSpeedFrom = 0.0;
                // The window covers the time the reel stands still plus two seconds for the play
                // that follows.
                event (WorldEvent::Kind::reelStart, t, t + s.seconds + 2.0, codeKinds()[(size_t) plan.reels[(size_t) reel].kind].name);
                break;
            case K::locate:
                cue (s.cueTo);
                speed = s.speed;   // cued at speed: the chase sees the code jump
                stepSpeedFrom = s.speed;
                event (WorldEvent::Kind::locate, t, t + 1.0);
                break;
            case K::play:
                // Below 0.05 the machine counts as standing. Going from 1.0 to 1.05 is logged as a
                // speed change, while 1.0 to 1.004 leaves no event.
                if (std::abs (speed) < 0.05)
                    event (WorldEvent::Kind::start, t, t + s.ramp + 0.5);
                else if (std::abs (speed - s.speed) > 0.005)
                    event (WorldEvent::Kind::start, t, t + s.ramp + 0.5, "speed change");
                break;
            case K::stop: event (WorldEvent::Kind::stop, t, t + s.ramp + 0.5); break;
            case K::wind:
                event (WorldEvent::Kind::windStart, t, t + s.ramp + 0.5);
                // Logged on entering the wind, ahead of its time, so events are not strictly in
                // time order. A 10 s wind with a 2 s ramp slows from 8 s on and the window closes
                // at 10.5 s.
                event (WorldEvent::Kind::windEnd, t + s.seconds - s.ramp, t + s.seconds + 0.5);
                break;
        }
    }

    // The speed the step asks for at world time t.
    double speedAt (double t) const
    {
        const auto& s = current();
        const double into = t - stepStart;
        using K = TransportStep::Kind;
        // Half way through the ramp the weight is 0.5, so 0 to 1 passes 0.5 there, with no sudden
        // change of slope at either end. A zero ramp returns the target before the division.
        auto toward = [&] (double from, double to, double ramp, double x) {
            if (ramp <= 0.0 || x >= ramp)
                return to;
            // Machines reach speed smoothly: a raised-cosine ramp.
            const double w = 0.5 - 0.5 * std::cos (M_PI * x / ramp);
            return from + (to - from) * w;
        };
        switch (s.kind)
        {
            case K::newReel: return 0.0;
            case K::stop: return toward (stepSpeedFrom, 0.0, s.ramp, into);
            case K::wind:
                // The slowing starts from the full wind speed, so a wind needs at least two ramps
                // of time; a shorter one would jump in speed.
                if (into > s.seconds - s.ramp)
                    return toward (s.speed, 0.0, s.ramp, into - (s.seconds - s.ramp));
                return toward (stepSpeedFrom, s.speed, s.ramp, into);
            case K::play:
            case K::locate:
            {
                double v = s.kind == K::locate ? s.speed : toward (stepSpeedFrom, s.speed, s.ramp, into);
                // Driven by world time and not by time into the step, so the wobble's phase
                // carries over between steps. As it multiplies the speed, it vanishes at
                // standstill.
                v *= 1.0 + s.wowDepth * std::sin (2.0 * M_PI * s.wowHz * t) + s.flutterDepth * std::sin (2.0 * M_PI * s.flutterHz * t);
                return v;
            }
        }
        return 0.0;
    }

    // Judged by the speed the step asks for, wow and flutter aside: -1.08 is steady once the ramp
    // is over, 1.15 is not. The 1e-9 keeps a speed of exactly 1.1 in, since 1.1 - 1.0 comes out a
    // hair above 0.1 in floating point.
    bool isSteady (double t) const
    {
        const auto& s = current();
        using K = TransportStep::Kind;
        if (s.kind != K::play && s.kind != K::locate)
            return false;
        const double into = t - stepStart;
        const double settled = s.kind == K::locate ? 0.0 : s.ramp;
        return into >= settled && std::abs (std::abs (s.speed) - 1.0) <= 0.1 + 1e-9;
    }
};

//==============================================================================
// What the processor's MIDI observer hands on, without allocating on the audio thread.
struct MidiCatcher : PluginProjectAudioProcessor::MidiBlockObserver
{
    struct Event
    {
        int position;
        int size;
        // Ten bytes hold an MTC full-frame message; quarter frames take two. Anything longer is
        // cut.
        uint8_t bytes[10];
    };
    std::array<Event, 1024> events {};
    int count = 0;
    // Messages dropped for lack of room over the whole run, handed on as midiOverflow.
    long overflow = 0;

    void midiBlockReady (const juce::MidiBuffer& messages, int64_t, int) noexcept override
    {
        // Each block replaces the one before, so runSession has to copy the events out before the
        // next callback.
        count = 0;
        for (const auto m : messages)
        {
            if (count == (int) events.size())
            {
                ++overflow;
                continue;
            }
            auto& e = events[(size_t) count++];
            e.position = m.samplePosition;
            e.size = std::min (m.numBytes, 10);
            std::copy (m.data, m.data + e.size, e.bytes);
        }
    }
};

// The frames the processor's decoder read in a block, kept without allocating.
struct FrameCatcher : PluginProjectAudioProcessor::FrameObserver
{
    std::array<PluginProjectAudioProcessor::HandledFrame, 64> frames {};
    // Set back to zero by runSession before each block. Frames beyond the array's size are
    // dropped.
    int count = 0;
    void frameHandled (const PluginProjectAudioProcessor::HandledFrame& f) override
    {
        if (count < (int) frames.size())
            frames[(size_t) count++] = f;
    }
};

// Reads the generator's output as it leaves, with its first samples placed exactly
// (the writer's edges are sharp: the transition nearest libltc's estimate).
struct OutputReader
{
    // Owned and freed by the destructor, which is why copying is ruled out.
    LTCDecoder* decoder = nullptr;
    std::vector<float> history;   // the last historySize samples written
    // A power of two, so that an index wraps with a mask; about 0.68 s at 48 kHz.
    static constexpr int historySize = 1 << 15;
    // Also the position given to libltc, so its frame offsets come back on this same count.
    int64_t written = 0;

    explicit OutputReader (double rate) : decoder (ltc_decoder_create ((int) (rate / 25.0), 64)), history (historySize, 0.0f) {}
    ~OutputReader() { ltc_decoder_free (decoder); }
    OutputReader (const OutputReader&) = delete;
    OutputReader& operator= (const OutputReader&) = delete;

    // Gives 0 for samples not yet written or already overwritten. A product with 0 is never
    // negative, so no transition is found there.
    float at (int64_t i) const { return i >= 0 && i < written && written - i <= historySize ? history[(size_t) (i & (historySize - 1))] : 0.0f; }

    template <typename Fn>
    void write (const float* x, int n, Fn&& frameFound)
    {
        for (int i = 0; i < n; ++i)
            history[(size_t) ((written + i) & (historySize - 1))] = x[i];
        ltc_decoder_write_float (decoder, const_cast<float*> (x), (size_t) n, written);
        // Advanced before the frames are read, so that at() can see the block just stored.
        written += n;

        LTCFrameExt f;
        while (ltc_decoder_read (decoder, &f) != 0)
        {
            // The frame's first sample in time, whichever way it was written.
            const int64_t estimate = std::min (f.off_start, f.off_end);
            // A frame begins with a transition: the sign change nearest the estimate.
            int64_t best = estimate;
            // Searches outward, the later side first at equal distance, and takes the first sample
            // after the change. With an estimate of 1000 and a sign change between 1002 and 1003,
            // d = 3 gives 1003. If nothing turns up within 12 samples, the estimate stands.
            for (int d = 0; d <= 12; ++d)
            {
                if (at (estimate + d - 1) * at (estimate + d) < 0.0f)
                {
                    best = estimate + d;
                    break;
                }
                if (at (estimate - d - 1) * at (estimate - d) < 0.0f)
                {
                    best = estimate - d;
                    break;
                }
            }
            SMPTETimecode smpte {};
            ltc_frame_to_time (&smpte, &f.ltc, 0);
            frameFound (best, Timecode::fromSmpte (smpte, f.ltc.dfbit != 0), f.reverse != 0,
                        (uint32_t) ltc_frame_get_user_bits (&f.ltc));
        }
    }
};

// White noise from a table, cheap per sample.
struct Hiss
{
    // Seeded from the plan, so the same plan hears the same noise.
    std::vector<float> table;
    size_t pos = 0;
    explicit Hiss (uint64_t seed) : table (1 << 16)
    {
        std::mt19937_64 rng (seed);
        std::normal_distribution<float> n (0.0f, 1.0f);
        for (auto& v : table)
            v = n (rng);
    }
    float next() noexcept
    {
        pos = (pos + 1) & (table.size() - 1);
        // At the wrap it goes on from a place set by table[7], the same one each time: a value of
        // 0.5 leads to index 40500.
        if (pos == 0)
            pos = (size_t) (table[7] * 1000.0f + 40000.0f) & (table.size() - 1);
        return table[pos];
    }
};
}   // namespace

//==============================================================================
SessionRecord runSession (const Plan& plan)
{
    SessionRecord record;
    record.plan = plan;

    std::vector<Tape> tapes;
    tapes.reserve (plan.reels.size());
    for (const auto& r : plan.reels)
        tapes.push_back (stripe (r, plan.userBits));
    // The tape's own damage, where the machine meets it, is found from the truth frames.

    Transport transport (plan, tapes, record);
    // The first step is entered by hand, since beginStepsUpTo only enters the steps after it.
    transport.enter (plan.steps.front(), 0.0);

    // Processors read and write their settings file as they are made and go: one at a
    // time across the sessions that run side by side.
    static std::mutex settingsFileLock;
    std::unique_ptr<PluginProjectAudioProcessor> owned;
    {
        const std::lock_guard<std::mutex> g (settingsFileLock);
        owned = std::make_unique<PluginProjectAudioProcessor>();
    }
    // Destroys the processor under the lock however the function is left. Declared after owned, so
    // it runs first.
    struct Release
    {
        std::unique_ptr<PluginProjectAudioProcessor>& p;
        ~Release()
        {
            const std::lock_guard<std::mutex> g (settingsFileLock);
            p.reset();
        }
    } release { owned };
    auto& processor = *owned;
    MidiCatcher catcher;
    processor.setMidiBlockObserver (&catcher);
    FrameCatcher heardFrames;
    processor.setFrameObserver (&heardFrames);
    processor.setFreewheelSeconds (plan.freewheelSeconds);
    processor.sendFullFrameMtc = plan.mode == Mode::fullFrames;
    processor.setGeneratorUserBits (plan.userBits);
    processor.generatorRateIndex = plan.freeRunRateIndex;

    double rate = plan.sampleRate;
    int period = plan.period;
    // The largest period a plan may use, at the start or after a change: the input and silence
    // buffers hold this many samples.
    int maxBlock = 2048;
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer hostMidi;
    hostMidi.ensureSize (4096);

    KelStandalone::DeviceClockTracker tracker;
    // Read through the reference, so a period change shows at once. With 256 samples, one period
    // in and two out make a delay of 768.
    auto inputLatency = [&] { return period; };
    auto outputLatency = [&] { return 2 * period; };

    double segmentWorld = 0.0;           // world time of device sample 0 of this device run
    int64_t deviceSample = 0;            // samples of the device's clock in this run
    // Begins 65536 below 0x80000000, so at 48 kHz it crosses the sign bit's boundary after about
    // 1.4 s. Unsigned arithmetic keeps differences right across a wrap.
    uint32_t frameClock = 0x7fff0000u;   // JACK's frame time: starts anywhere, wraps
    int xrunCount = 0;
    int segment = 0;
    auto reader = std::make_unique<OutputReader> (rate);

    const bool generating = plan.mode == Mode::jamOnce || plan.mode == Mode::jamContinuous || plan.mode == Mode::freeRun;
    // Runs at the start and again after a rate change, when rate must already hold the new value.
    auto startDevice = [&] {
        processor.setRateAndBufferSizeDetails (rate, maxBlock);
        processor.prepareToPlay (rate, maxBlock);
        tracker.reset (rate);
        processor.setMtcOutputDelaySamples (inputLatency() + 2 * period);
        processor.setGeneratorDelaySamples (inputLatency() + outputLatency());
    };
    startDevice();
    // Started once, here; a device restart does not come back to this.
    if (generating)
    {
        processor.setGeneratorMode (plan.mode == Mode::jamOnce         ? PluginProjectAudioProcessor::GeneratorMode::jamOnce
                                    : plan.mode == Mode::jamContinuous ? PluginProjectAudioProcessor::GeneratorMode::jamContinuous
                                                                       : PluginProjectAudioProcessor::GeneratorMode::freeRun);
        const auto& s = plan.freeRunStart;
        processor.startGenerator (s.hours, s.minutes, s.seconds, s.frames);
    }

    Hiss hiss (plan.seed);
    // Relative to full scale, not to the reel's level: 40 dB gives 0.01 RMS. 100 dB or more turns
    // the hiss off.
    const double hissGain = plan.hissSnrDb < 100.0 ? std::pow (10.0, -plan.hissSnrDb / 20.0) : 0.0;
    // Filter memory, kept across blocks so that block edges leave no clicks.
    double lowPass = 0.0, highPassIn = 0.0, highPassOut = 0.0;

    std::vector<float> input ((size_t) maxBlock), silence ((size_t) maxBlock, 0.0f);
    size_t nextDeviceEvent = 0;
    int lateReadPending = 0;
    double callbackLateness = 0.0, callbackSeconds = 0.0;
    double nextPanel = 0.0;
    const double total = plan.seconds();

    auto worldAt = [&] (double deviceIndex) { return segmentWorld + deviceIndex / rate; };

    // Moves the machine through n device samples, writing what reaches the input. The
    // speed is taken every 32 samples; between, each sample only steps the position,
    // looks for a frame boundary and interpolates the tape.
    auto play = [&] (float* out, int n) {
        const double step = 1.0 / rate;
        // Tape samples per device sample at speed 1: about 1.088 for a device at 44100 Hz.
        const double tapeStep = tapeRate / rate;
        for (int chunk = 0; chunk < n; chunk += 32)
        {
            const int end = std::min (n, chunk + 32);
            const double t0 = worldAt ((double) (deviceSample + chunk));
            // Comes before the tape and its boundaries are looked up, because a new step can
            // change the reel, the position and the frame.
            transport.beginStepsUpTo (t0);
            const double v = transport.speedAt (t0);
            // Stored after the steps are entered, so enter still finds the previous chunk's speed
            // as its ramp's start.
            transport.speed = v;
            transport.steady = transport.isSteady (t0);
            if (transport.reel < 0)
            {
                std::fill (out + chunk, out + end, 0.0f);
                continue;
            }

            const auto& tape = tapes[(size_t) transport.reel];
            const double dp = v * tapeStep;
            const auto frames = (int) tape.frames.size();
            const float* audio = tape.audio.data();
            const auto audioSize = (int64_t) tape.audio.size();
            const bool smooth = transport.steady && transport.current().wowDepth == 0.0 && transport.current().flutterDepth == 0.0;
            // The nearest boundaries are kept at hand so that most samples need just two
            // comparisons. The huge values stand for no boundary on that side.
            double next = transport.frame + 1 < frames ? tape.frames[(size_t) transport.frame + 1].start : 1e300;
            double here = transport.frame >= 0 ? tape.frames[(size_t) transport.frame].start : -1e300;

            // A frame that begins, in the direction of play, between two positions.
            auto begins = [&] (int index, double boundary, int dir, double before, double t) {
                // Running backwards off the first frame asks for index -1, where no frame begins.
                if (index < 0 || index >= frames)
                    return;
                const auto& f = tape.frames[(size_t) index];
                TruthFrame tf;
                // Places the crossing inside the sample step: from 1919.6 at one tape sample per
                // step, boundary 1920 is reached after 0.4 of it. In reverse both differences are
                // negative and the fraction stays positive.
                tf.t = t + (dp != 0.0 ? (boundary - before) / dp : 0.0) * step;
                tf.reel = transport.reel;
                tf.index = index;
                tf.label = f.label;
                tf.time = f.time;
                tf.dir = dir;
                tf.speed = v;
                tf.level = f.level;
                // Two measures: intact frames lie between 0.3 and 3 times speed, audible ones
                // between 0.1 and 8.
                tf.intact = f.intact && std::abs (v) >= 0.3 && std::abs (v) <= 3.0;
                tf.audible = f.onTape && std::abs (v) >= 0.1 && std::abs (v) <= 8.0;
                tf.steady = transport.steady;
                tf.smooth = smooth;
                record.truth.push_back (tf);
            };

            double p = transport.position;
            for (int i = chunk; i < end; ++i)
            {
                const double before = p;
                p += dp;
                if (p >= next || p < here)
                {
                    const double t = t0 + (double) (i - chunk) * step;
                    // A loop, since a fast wind or a very short spliced piece can put several
                    // boundaries into one step.
                    while (transport.frame + 1 < frames && p >= tape.frames[(size_t) transport.frame + 1].start)
                    {
                        ++transport.frame;
                        begins (transport.frame, tape.frames[(size_t) transport.frame].start, 1, before, t);
                    }
                    while (transport.frame >= 0 && p < tape.frames[(size_t) transport.frame].start)
                    {
                        // Backwards, passing the start of frame i enters frame i - 1 at its end,
                        // so the index and the boundary belong to different frames.
                        begins (transport.frame - 1, tape.frames[(size_t) transport.frame].start, -1, before, t);
                        --transport.frame;
                    }
                    next = transport.frame + 1 < frames ? tape.frames[(size_t) transport.frame + 1].start : 1e300;
                    here = transport.frame >= 0 ? tape.frames[(size_t) transport.frame].start : -1e300;
                }
                const auto k = (int64_t) p;
                float x = 0.0f;
                // Needs the next sample too, to interpolate: 100.25 mixes three quarters of sample
                // 100 with a quarter of 101. Out in the leader the output stays 0.
                if (k >= 0 && k + 1 < audioSize)
                {
                    const float w = (float) (p - (double) k);
                    x = audio[k] + (audio[k + 1] - audio[k]) * w;
                }
                out[i] = x;
            }
            transport.position = p;
        }

        // What the input adds: hiss, a worn head's roll-off, a low cut.
        if (hissGain > 0.0)
            for (int i = 0; i < n; ++i)
                out[i] += (float) hissGain * hiss.next();
        // A one-pole low-pass, run after the hiss so that the noise is dulled as well. At 5 kHz
        // and 48 kHz, a is about 0.48: each sample moves the output 48 % of the way to the input.
        if (plan.rollOffHz > 0.0)
        {
            const auto a = (float) (1.0 - std::exp (-2.0 * M_PI * plan.rollOffHz / rate));
            auto y = (float) lowPass;
            for (int i = 0; i < n; ++i)
                out[i] = y += a * (out[i] - y);
            lowPass = y;
        }
        if (plan.lowCutHz > 0.0)
        {
            const double a = std::exp (-2.0 * M_PI * plan.lowCutHz / rate);
            for (int i = 0; i < n; ++i)
            {
                // A one-pole high-pass: a constant input adds nothing and the output decays by a
                // each sample, about 0.987 for 100 Hz at 48 kHz. The input has to be remembered
                // before out[i] is overwritten.
                const double y = a * (highPassOut + out[i] - highPassIn);
                highPassIn = out[i];
                highPassOut = y;
                out[i] = (float) y;
            }
        }
    };

    auto deviceEvent = [&] (WorldEvent::Kind k, double t, double until, std::string what = {}) {
        record.events.push_back ({ k, t, until, std::move (what) });
    };

    // The output that a lost cycle or a restart never wrote leaves as silence.
    auto lostOutput = [&] (int n) {
        // Keeps the reader's sample count level with deviceSample, on which the output frames'
        // times rest.
        if (generating)
            reader->write (silence.data(), n, [] (int64_t, Timecode, bool, uint32_t) {});
    };

    int lostCyclesToCome = 0;
    while (worldAt ((double) deviceSample) < total)
    {
        const double now = worldAt ((double) deviceSample);

        // The device's events due now.
        while (nextDeviceEvent < plan.device.size() && plan.device[nextDeviceEvent].at <= now)
        {
            const auto& e = plan.device[nextDeviceEvent++];
            using K = DeviceEvent::Kind;
            switch (e.kind)
            {
                case K::periodChange:
                    deviceEvent (WorldEvent::Kind::periodChange, now, now + 0.3, std::to_string (period) + " -> " + std::to_string (e.period));
                    period = e.period;
                    break;
                case K::lostCycles:
                    // Added, not set, so losses that overlap sum up. The cycles are then spent one
                    // per pass, further down.
                    lostCyclesToCome += e.cycles;
                    deviceEvent (WorldEvent::Kind::lostCycles, now, now + (e.cycles + 3) * period / rate, std::to_string (e.cycles));
                    if (! plan.jackClock)
                        ++xrunCount;   // the read that failed, once
                    break;
                case K::playbackUnderrun:
                    deviceEvent (WorldEvent::Kind::playbackUnderrun, now, now + 3 * period / rate);
                    ++xrunCount;
                    // The callback came late enough for the output to run dry; the
                    // input waited in the device's buffer.
                    callbackLateness = 1.2 * period / rate;
                    break;
                case K::lateCallback:
                    deviceEvent (WorldEvent::Kind::lateCallback, now, now + 3 * period / rate);
                    // Makes the next frame-clock reading one period too high, once; no samples are
                    // lost.
                    lateReadPending = 1;
                    break;
                case K::clockJump:
                {
                    if (! plan.jackClock)
                        break;   // a clock jump is a frame clock's
                    // The tape moves on for this long while the processor gets no call. At 48 kHz
                    // half a second is 24000 samples: eleven pieces of 2048 and one of 1472, as
                    // the input buffer holds no more.
                    const auto n = (int64_t) (e.seconds * rate);
                    deviceEvent (WorldEvent::Kind::clockJump, now, now + e.seconds + 0.2, std::to_string (e.seconds) + " s");
                    record.lostOutput.push_back ({ now, now + e.seconds });
                    for (int64_t done = 0; done < n;)
                    {
                        const int c = (int) std::min<int64_t> (maxBlock, n - done);
                        play (input.data(), c);
                        lostOutput (c);
                        // Moved on piece by piece, because play takes its world time from it.
                        deviceSample += c;
                        done += c;
                    }
                    frameClock += (uint32_t) n;
                    break;
                }
                case K::rateChange:
                {
                    // The device stops, restarts at the new rate a moment later.
                    const double gap = 0.25;
                    deviceEvent (WorldEvent::Kind::restart, now, now + gap + 0.5, std::to_string ((int) rate) + " -> " + std::to_string ((int) e.rate));
                    record.lostOutput.push_back ({ now, now + gap });
                    const auto n = (int64_t) (gap * rate);
                    for (int64_t done = 0; done < n;)
                    {
                        const int c = (int) std::min<int64_t> (maxBlock, n - done);
                        play (input.data(), c);
                        done += c;
                    }
                    // Has to come before deviceSample and rate change, since worldAt reads both.
                    // After 480000 samples at 48 kHz the new run starts at 10.25 s.
                    segmentWorld = worldAt ((double) (deviceSample + n));
                    deviceSample = 0;
                    rate = e.rate;
                    ++segment;
                    // The decoder is made for one rate, and its sample count must start from zero
                    // together with deviceSample.
                    reader = std::make_unique<OutputReader> (rate);
                    frameClock = 0;
                    startDevice();
                    break;
                }
            }
        }

        const int n = period;
        // Taken afresh, because a clock jump or a restart above may have moved the time.
        const double blockWorld = worldAt ((double) deviceSample);
        play (input.data(), n);

        // The machine has already moved, but this input is thrown away and the processor is not
        // called. The tracker can only notice it at the next callback that does run.
        if (lostCyclesToCome > 0)
        {
            --lostCyclesToCome;
            record.lostOutput.push_back ({ blockWorld, worldAt ((double) (deviceSample + n)) });
            lostOutput (n);
            deviceSample += n;
            frameClock += (uint32_t) n;
            continue;
        }

        // The holder's callback: the clock first, then the block.
        std::optional<uint32_t> frameTime;
        if (plan.jackClock)
            frameTime = frameClock + (uint32_t) (lateReadPending-- > 0 ? n : 0);
        // The callback's instant on a monotonic clock: a little after its block's last
        // sample arrived, later when it was held up; never before the one before it.
        const double arrived = worldAt ((double) (deviceSample + n)) + 0.0002 + callbackLateness;
        callbackLateness = 0.0;
        // A late callback may fall after its successor's normal time. With 256 samples at 48 kHz,
        // 6.4 ms of lateness exceeds the 5.3 ms period, so the next one is placed 50 microseconds
        // after it.
        callbackSeconds = std::max (callbackSeconds + 0.00005, arrived);
        // With the JACK clock the tracker gets frame times and -1 in place of an xrun count;
        // otherwise it gets the count and no frame time.
        const auto lost = tracker.lostBefore (n, plan.jackClock ? -1 : xrunCount, frameTime, (int64_t) std::llround (callbackSeconds * 1e9));
        // Has to come before the block is processed, so that the block's samples are counted from
        // after the gap.
        processor.advanceSampleClock (lost, lost > 0 ? tracker.lossHeardAfter() : 0, tracker.lossSeenInCallbacks());
        // Set for each block, because a period change does not go through startDevice.
        processor.setMtcOutputDelaySamples (inputLatency() + 2 * n);
        processor.setGeneratorDelaySamples (inputLatency() + outputLatency());

        // Read after the clock was advanced and before the block runs, so that subtracting it from
        // a frame's endSample gives an offset into this block.
        const int64_t processorStart = processor.getSamplePosition();
        heardFrames.count = 0;
        // Resized without reallocating as long as the block fits the space already held. The tape
        // goes to the first channel, the second is silent.
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, input.data(), n);
        buffer.clear (1, 0, n);
        {
            // Taken before the counting scope opens, so this lock is not charged to the audio
            // thread.
            const juce::ScopedLock lock (processor.getCallbackLock());
            callcounter::CountScope counting;
            processor.processBlock (buffer, hostMidi);
            record.audioThreadAllocations += callcounter::allocations;
            record.audioThreadLocks += callcounter::locks;
        }
        ++record.blocks;
        processor.renewStalledDecoder();   // between blocks, as the panel's timer does

        // What the decoder heard: frames placed on the device's clock.
        for (int i = 0; i < heardFrames.count; ++i)
        {
            const auto& f = heardFrames.frames[(size_t) i];
            record.heard.push_back ({ worldAt ((double) (deviceSample + (f.endSample - processorStart))), f.time });
        }

        for (int i = 0; i < catcher.count; ++i)
        {
            const auto& e = catcher.events[(size_t) i];
            Arrival a;
            // When the message leaves the device: position 10 with a period of 256 is 10 + 768
            // samples after the block's start.
            a.t = worldAt ((double) (deviceSample + e.position + inputLatency() + 2 * n));
            a.size = e.size;
            std::copy (e.bytes, e.bytes + e.size, a.bytes);
            record.midi.push_back (a);
        }

        if (generating)
        {
            const double delay = inputLatency() + outputLatency();
            const double runWorld = segmentWorld;
            const double runRate = rate;
            // Remains the start of the run, as lost stretches are fed to the reader as silence.
            const int64_t runStart = deviceSample - reader->written;   // device sample of the reader's sample 0
            reader->write (buffer.getReadPointer (0), n,
                           [&] (int64_t first, Timecode time, bool reverse, uint32_t bits) {
                               OutputFrame o;
                               // A frame at sample 4800 with a delay of 768 at 48 kHz leaves 0.116
                               // s into the run. It may have begun in an earlier block than the
                               // one that completes it.
                               o.t = runWorld + ((double) (runStart + first) + delay) / runRate;
                               o.time = time;
                               o.reverse = reverse;
                               o.userBits = bits;
                               o.segment = segment;
                               o.rate = runRate;
                               o.delay = delay;
                               record.output.push_back (o);
                           });
        }

        // Advanced last: all the times above take deviceSample as this block's first sample.
        deviceSample += n;
        frameClock += (uint32_t) n;

        const double end = worldAt ((double) deviceSample);
        // Read at block ends at least 50 ms apart: with 256 samples at 48 kHz, every tenth block.
        if (end >= nextPanel)
        {
            nextPanel = end + 0.05;
            PanelReading r;
            r.t = end;
            r.shown = processor.getDisplayTime();
            r.fps = processor.detectedFps.load();
            r.rateCode = processor.mtcRateCode.load();
            r.state = (int) processor.getMtcState();
            record.panel.push_back (r);
        }
    }

    // The observers are locals that die before the processor does, so they are unhooked first.
    processor.setMidiBlockObserver (nullptr);
    processor.setFrameObserver (nullptr);
    record.midiOverflow = catcher.overflow;
    record.secondsSimulated = total;
    return record;
}
}   // namespace sim
