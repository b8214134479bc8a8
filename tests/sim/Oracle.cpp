#include "Oracle.h"

#include "MtcChase.h"
#include "MtcTimeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

namespace sim
{
namespace
{
constexpr double chaseRate = 48000.0;   // the receiver model counts in these
constexpr double never = std::numeric_limits<double>::infinity();

std::string fmt (double v, int digits = 4)
{
    std::ostringstream o;
    o.precision (digits);
    o << std::fixed << v;
    return o.str();
}

struct Span
{
    double from, to;
};

bool inside (const std::vector<Span>& spans, double t)
{
    for (const auto& s : spans)
        if (t >= s.from && t <= s.to)
            return true;
    return false;
}

// The code whose rate the outputs must carry, from when to when, and from when on it
// must be right.
struct Epoch
{
    double start = 0.0;
    double learnt = never;
    int rateCode = 0;
    int labelFps = 25;
    bool drop = false;
};

class Judge
{
public:
    explicit Judge (const SessionRecord& r) : rec (r), plan (r.plan) {}

    std::vector<Violation> run()
    {
        buildTruth();
        buildEpochs();
        buildSpans();
        chaseMtc();
        checkRates();
        checkRelocations();
        checkTiming();
        checkBursts();
        checkStops();
        checkJam();
        checkPanel();
        if (rec.audioThreadAllocations != 0 || rec.audioThreadLocks != 0)
            add ("realtime", 0.0, std::to_string (rec.audioThreadAllocations) + " allocations, " + std::to_string (rec.audioThreadLocks) + " locks in processBlock");
        if (rec.midiOverflow != 0)
            add ("no_burst", 0.0, std::to_string (rec.midiOverflow) + " messages beyond 1024 in one block");
        return out;
    }

private:
    const SessionRecord& rec;
    const Plan& plan;
    std::vector<Violation> out;
    std::vector<TruthFrame> truth;   // what the MIDI Time Code must follow
    std::vector<bool> heardFrame;    // frames the reader heard where they played
    std::vector<Epoch> epochs;
    std::vector<Span> disturbed;   // where timing is not judged
    std::vector<Span> damaged;     // code missing or wrong on the tape
    testharness::MtcChase chase { chaseRate };

    std::map<std::string, int> perCheck;
    void add (const std::string& check, double t, const std::string& detail)
    {
        if (++perCheck[check] <= 6)
            out.push_back ({ check, t, detail });
    }

    const CodeKind& kindOf (const TruthFrame& f) const
    {
        if (plan.mode == Mode::freeRun)
            return codeKinds()[(size_t) (plan.freeRunRateIndex == 0 ? 0 : plan.freeRunRateIndex == 1 ? 1
                                                                      : plan.freeRunRateIndex == 2   ? 4
                                                                                                     : 2)];
        return codeKinds()[(size_t) plan.reels[(size_t) f.reel].kind];
    }
    double frameSeconds (const TruthFrame& f) const { return 1.0 / kindOf (f).realFps(); }
    static uint32_t pack (const Timecode& t) { return (uint32_t) (t.hours << 24 | t.minutes << 16 | t.seconds << 8 | t.frames); }

    void buildTruth()
    {
        if (plan.mode != Mode::freeRun)
        {
            truth = rec.truth;
            heardFrame.assign (truth.size(), false);
            // Frames the decoder did not hear where they played are no code to follow:
            // libltc's deafness (quiet or noisy code) is the reader's matter, not the
            // chase's.
            std::map<uint32_t, std::vector<double>> heardAt;
            for (const auto& h : rec.heard)
                heardAt[pack (h.time)].push_back (h.t);
            for (size_t i = 0; i < truth.size(); ++i)
            {
                auto& f = truth[i];
                const double length = frameSeconds (f) / std::max (0.1, std::abs (f.speed));
                const auto it = heardAt.find (pack (f.time));
                bool heard = false;
                if (it != heardAt.end())
                    for (double t : it->second)
                        heard = heard || (t >= f.t && t <= f.t + 2.5 * length);
                heardFrame[i] = heard;
                if (f.intact)
                    f.intact = heard;
            }
            return;
        }
        // Free run: the code is the processor's own output, as it leaves the output; the
        // MIDI Time Code goes with it.
        int index = 0;
        for (const auto& o : rec.output)
        {
            TruthFrame f;
            f.t = o.t;
            f.time = o.time;
            f.index = index++;
            const auto& k = codeKinds()[(size_t) (plan.freeRunRateIndex == 0 ? 0 : plan.freeRunRateIndex == 1 ? 1
                                                                               : plan.freeRunRateIndex == 2   ? 4
                                                                                                              : 2)];
            f.label = FrameCount::labelOf (o.time, k.labelFps, k.drop);
            f.steady = f.smooth = true;
            truth.push_back (f);
        }
    }

    // Index of the last truth frame at or before t (-1 if none).
    int truthAt (double t) const
    {
        auto it = std::upper_bound (truth.begin(), truth.end(), t, [] (double v, const TruthFrame& f) { return v < f.t; });
        return (int) (it - truth.begin()) - 1;
    }

    bool neighbours (const TruthFrame& a, const TruthFrame& b) const
    {
        return a.reel == b.reel && std::abs (a.index - b.index) == 1 && a.dir == b.dir;
    }

    void buildEpochs()
    {
        int lastCode = -1;
        for (size_t i = 0; i < truth.size(); ++i)
        {
            const auto& f = truth[i];
            if (! f.intact)
                continue;
            const auto& k = kindOf (f);
            if (k.rateCode() != lastCode)
            {
                epochs.push_back ({ f.t, never, k.rateCode(), k.labelFps, k.drop });
                lastCode = k.rateCode();
            }
        }
        for (size_t e = 0; e < epochs.size(); ++e)
        {
            auto& ep = epochs[e];
            const double end = e + 1 < epochs.size() ? epochs[e + 1].start : never;
            double firstSteady = never, tells = never;
            for (int i = std::max (0, truthAt (ep.start)); i < (int) truth.size() && truth[(size_t) i].t < end; ++i)
            {
                const auto& f = truth[(size_t) i];
                if (! f.intact || ! f.steady)
                    continue;
                if (firstSteady == never)
                    firstSteady = f.t;
                if (i == 0)
                    continue;
                const auto& p = truth[(size_t) i - 1];
                const bool wrap = neighbours (p, f) && p.intact
                                  && ((f.dir > 0 && p.time.frames == ep.labelFps - 1 && f.time.frames == 0)
                                      || (f.dir < 0 && p.time.frames == 0 && f.time.frames == ep.labelFps - 1));
                if (ep.drop || wrap || (ep.labelFps == 30 && f.time.frames >= 25))
                {
                    tells = f.t;
                    break;
                }
            }
            if (firstSteady != never && tells != never)
                ep.learnt = std::max (firstSteady + 1.0, tells + 3.0 / 24.0) + 0.25;
        }
    }

    const Epoch* epochAt (double t) const
    {
        const Epoch* found = nullptr;
        for (const auto& e : epochs)
            if (e.start <= t)
                found = &e;
        return found;
    }

    void buildSpans()
    {
        using K = WorldEvent::Kind;
        for (const auto& e : rec.events)
        {
            double until = e.until + 0.2;
            if (e.kind == K::reelStart || e.kind == K::locate || e.kind == K::start)
                until = e.until + 1.0;   // the line is measured afresh
            disturbed.push_back ({ e.t, until });
        }
        // Runs of frames missing or wrong on the tape, and the time to get back after them.
        for (size_t i = 0; i < truth.size(); ++i)
        {
            if (truth[i].intact)
                continue;
            size_t j = i;
            while (j + 1 < truth.size() && ! truth[j + 1].intact)
                ++j;
            const double frame = frameSeconds (truth[i]);
            damaged.push_back ({ truth[i].t - frame, truth[j].t + 2.0 * frame });
            disturbed.push_back ({ truth[i].t - frame, truth[j].t + 2.0 * frame + 0.2 });
            i = j;
        }
    }

    void chaseMtc()
    {
        for (const auto& a : rec.midi)
        {
            testharness::MidiEvent e;
            e.sample = (int64_t) std::llround (a.t * chaseRate);
            e.bytes.assign (a.bytes, a.bytes + a.size);
            chase.add (e);
        }
        chase.finish ((int64_t) (rec.secondsSimulated * chaseRate) + 1);
        // A sequence the output broke off (the device lost cycles, restarted or jumped
        // its clock) is finished after the gap, where the receiver has stopped waiting:
        // its late pieces begin no sequence. That is the loss's damage, not a fault.
        std::vector<Span> deviceTrouble;
        for (const auto& e : rec.events)
            if (e.kind == WorldEvent::Kind::lostCycles || e.kind == WorldEvent::Kind::restart || e.kind == WorldEvent::Kind::clockJump
                || e.kind == WorldEvent::Kind::periodChange || e.kind == WorldEvent::Kind::playbackUnderrun)
                deviceTrouble.push_back ({ e.t, e.until + 0.3 });
        for (const auto& f : chase.faults)
        {
            const auto at = f.find_last_of (' ');
            const double t = at != std::string::npos ? std::atof (f.c_str() + at + 1) / chaseRate : 0.0;
            if (! inside (deviceTrouble, t))
                add ("sequence_well_formed", t, f);
        }
    }

    bool validAt (const Timecode& t, const Epoch& e) const
    {
        if (t.frames >= e.labelFps)
            return false;
        return FrameCount::labelOf ({ t.hours, t.minutes, t.seconds, t.frames, e.drop }, e.labelFps, e.drop) >= 0;
    }

    void checkRates()
    {
        auto check = [&] (double t, const Timecode& time, int rateCode, const char* what) {
            const auto* e = epochAt (t);
            if (e == nullptr || t < e->learnt)
                return;
            if (rateCode != e->rateCode)
                add ("rate_code", t, std::string (what) + " " + time.toString() + " carries rate code " + std::to_string (rateCode) + ", the code's is " + std::to_string (e->rateCode));
            if (! validAt (time, *e))
                add ("named_frame_exists", t, std::string (what) + " names " + time.toString() + ", which code at rate code " + std::to_string (e->rateCode) + " does not have");
        };
        for (const auto& s : chase.sequences)
            check ((double) s.completedAt / chaseRate, s.time, s.rateCode, "sequence");
        for (const auto& f : chase.fullFrames)
            check ((double) f.sample / chaseRate, f.time, f.rateCode, "full frame");
    }

    void checkRelocations()
    {
        // Where a receiver may relocate, once each: where the code itself breaks, and a
        // change of the device's period (its output delay moves the stream).
        using K = WorldEvent::Kind;
        auto allowed = codeBreaks (true);

        // While the machine's speed ramps (running up, running down, into and out of a
        // wind) the code's frames lie on no line: a receiver may relocate as the chase
        // catches up, once for every quarter second of the ramp.
        for (const auto& e : rec.events)
            if (e.kind == K::windStart || e.kind == K::windEnd || e.kind == K::stop || e.kind == K::start)
                for (double t = e.t; t < e.until; t += 0.25)
                    allowed.push_back ({ e.t - 0.05, e.until + 0.6 });

        // Code back after a gap in which the machine changed speed (it ran up or down
        // while nothing was heard) is off the speed the stream went on with: where it
        // returns more than half a frame from there, the receiver must jump to it.
        int lastHeard = -1;
        for (int i = 0; i < (int) truth.size(); ++i)
        {
            const auto& f = truth[(size_t) i];
            if (! f.audible)
                continue;
            if (lastHeard >= 0)
            {
                const auto& p = truth[(size_t) lastHeard];
                const double gap = f.t - p.t;
                if (p.reel == f.reel && p.dir == f.dir && gap > 2.5 * frameSeconds (p) / std::max (0.1, std::abs (p.speed)))
                {
                    const double expected = p.index + p.dir * gap * kindOf (p).realFps() * std::abs (p.speed);
                    if (std::abs ((double) f.index - expected) > 0.5)
                        allowed.push_back ({ f.t - 0.05, f.t + 1.0 });
                }
            }
            lastHeard = i;
        }

        std::vector<bool> used (allowed.size(), false);
        for (const auto& r : chase.relocations)
        {
            const double t = (double) r.sample / chaseRate;
            bool ok = false;
            for (size_t i = 0; i < allowed.size() && ! ok; ++i)
                if (! used[i] && t >= allowed[i].from && t <= allowed[i].to)
                    used[i] = ok = true;
            if (! ok)
            {
                const bool twice = std::any_of (allowed.begin(), allowed.end(), [t] (const Span& s) { return t >= s.from && t <= s.to; });
                add ("relocation_at_event", t, std::string (r.byFullFrame ? "full frame" : "sequence") + (twice ? " relocated a second time for one event" : " relocated with no discontinuity in the code"));
            }
        }
    }

    // The truth frame a message names: same time, nearest to t, within a second.
    const TruthFrame* named (const Timecode& time, double t) const
    {
        const TruthFrame* best = nullptr;
        for (int i = std::max (0, truthAt (t - 1.0)); i < (int) truth.size() && truth[(size_t) i].t <= t + 1.0; ++i)
        {
            const auto& f = truth[(size_t) i];
            if (f.time.hours == time.hours && f.time.minutes == time.minutes && f.time.seconds == time.seconds && f.time.frames == time.frames
                && (best == nullptr || std::abs (f.t - t) < std::abs (best->t - t)))
                best = &f;
        }
        return best;
    }

    // Steady, whole code around t: timing can be judged there.
    bool judgeable (double t) const
    {
        if (inside (disturbed, t))
            return false;
        const int i = truthAt (t);
        if (i < 8)
            return false;
        const double span = 0.5;
        for (int j = i; j >= 0 && truth[(size_t) j].t >= t - span; --j)
            if (! truth[(size_t) j].intact || ! truth[(size_t) j].steady)
                return false;
        if (i + 1 < (int) truth.size() && (! truth[(size_t) i + 1].intact || ! truth[(size_t) i + 1].steady))
            return false;
        return t - truth[(size_t) i].t < 2.0 * frameSeconds (truth[(size_t) i]);
    }

    void checkTiming()
    {
        auto check = [&] (double anchor, const Timecode& time, const char* what) {
            if (! judgeable (anchor))
                return;
            const auto* e = epochAt (anchor);
            if (e == nullptr || anchor < e->learnt)
                return;
            const auto* f = named (time, anchor);
            // Free run reads its own output, which has holes where cycles were lost.
            if (f == nullptr && plan.mode == Mode::freeRun && lostBetween (anchor - 0.2, anchor + 0.2))
                return;
            if (f == nullptr || std::abs (f->t - anchor) > 0.5)
            {
                add ("on_time", anchor, std::string (what) + " names " + time.toString() + ", which the code does not play near " + fmt (anchor));
                return;
            }
            const double off = anchor - f->t;
            if (std::abs (off) > 0.001)
                add ("on_time", anchor, std::string (what) + " " + time.toString() + " arrives " + fmt (off * 1000.0, 3) + " ms from its frame's start");
        };
        for (const auto& s : chase.sequences)
            check ((double) s.anchor() / chaseRate, s.time, "sequence");
        for (const auto& f : chase.fullFrames)
            check ((double) f.sample / chaseRate, f.time, "full frame");
    }

    void checkBursts()
    {
        // Two frames at 30 fps played 10 % fast, and twice as many quarter frames as
        // they hold at the shortest stretched spacing.
        const double window = 2.0 / 33.0;
        const int limit = 16;
        // While the machine winds, code comes up to twice as fast as any rate, and the
        // stream with it (the scheduler follows code up to 60 frames a second).
        std::vector<Span> winding;
        for (const auto& e : rec.events)
            if (e.kind == WorldEvent::Kind::windStart)
                winding.push_back ({ e.t, e.t + 30.0 });
            else if (e.kind == WorldEvent::Kind::windEnd && ! winding.empty())
                winding.back().to = e.until + 0.5;
        std::vector<double> times;
        for (const auto& a : rec.midi)
            if (a.size == 2)
                times.push_back (a.t);
        size_t from = 0;
        for (size_t i = 0; i < times.size(); ++i)
        {
            while (times[from] < times[i] - window)
                ++from;
            if ((int) (i - from + 1) > (inside (winding, times[i]) ? 2 * limit : limit))
            {
                add ("no_burst", times[i], std::to_string (i - from + 1) + " quarter frames within " + fmt (window * 1000.0, 1) + " ms");
                while (i + 1 < times.size() && times[i + 1] < times[i] + window)
                    ++i;
            }
        }
    }

    void checkStops()
    {
        if (plan.mode == Mode::freeRun)
            return;
        std::vector<double> quarterFrames;
        for (const auto& a : rec.midi)
            if (a.size == 2)
                quarterFrames.push_back (a.t);
        // Each gap in the code longer than the freewheel: nothing after its time is up.
        // A frame the reader heard is code, however faint the tape had it (a level dip
        // at a dropout's edge).
        int previous = -1;
        for (int i = 0; i <= (int) truth.size(); ++i)
        {
            if (i < (int) truth.size() && ! truth[(size_t) i].audible && ! heardFrame[(size_t) i])
                continue;
            if (previous >= 0)
            {
                const auto& p = truth[(size_t) previous];
                const double frame = previous + 1 < (int) truth.size() ? truth[(size_t) previous + 1].t - p.t : frameSeconds (p);
                const double codeEnd = p.t + std::min (frame, 3.0 * frameSeconds (p));
                const double next = i < (int) truth.size() ? truth[(size_t) i].t : rec.secondsSimulated;
                // With the freewheel off, a sequence under way when the code stops is
                // finished: it began within a frame and a half of the last frame's end.
                // A message leaves the output path's delay before its frame begins at
                // the input, so no sender knows at that moment whether the code will
                // still be there: what it sent until it missed a frame names frames up
                // to that delay past the code's end.
                const double frameHere = frameSeconds (p) / std::max (0.5, std::abs (p.speed));
                const double sequenceTail = plan.freewheelSeconds > 0.0 ? 0.0 : 4.0 * frameHere + mtcOutputDelay (p.t);
                const double limit = codeEnd + plan.freewheelSeconds + frameHere + sequenceTail + 0.005;
                if (next > limit + 0.01)
                {
                    auto it = std::upper_bound (quarterFrames.begin(), quarterFrames.end(), limit);
                    if (it != quarterFrames.end() && *it < next - 0.002 && ! inside (stopExcused(), *it))
                        add ("stops_after_code", *it, "quarter frame " + fmt (*it - codeEnd, 3) + " s after the code stopped (freewheel " + fmt (plan.freewheelSeconds, 1) + " s)");
                }
            }
            previous = i;
        }
    }

    // The MIDI Time Code's output delay at world time t: the input latency and two
    // blocks, a period each, at the device's period and rate then.
    double mtcOutputDelay (double t) const
    {
        int period = plan.period;
        double rate = plan.sampleRate;
        for (const auto& d : plan.device)
            if (d.at <= t)
            {
                if (d.kind == DeviceEvent::Kind::periodChange)
                    period = d.period;
                else if (d.kind == DeviceEvent::Kind::rateChange)
                    rate = d.rate;
            }
        return 3.0 * period / rate;
    }

    // Lost cycles and clock jumps move the clock under a stream: not a stop.
    const std::vector<Span>& stopExcused()
    {
        if (stopSpans.empty())
        {
            stopSpans.push_back ({ -1.0, -1.0 });
            for (const auto& e : rec.events)
                if (e.kind == WorldEvent::Kind::restart)
                    stopSpans.push_back ({ e.t, e.until });
        }
        return stopSpans;
    }
    std::vector<Span> stopSpans;

    void checkJam()
    {
        if (plan.mode == Mode::jamContinuous)
            checkJamContinuous();
        else if (plan.mode == Mode::jamOnce)
            checkJamOnce();
    }

    // Whether output was lost between a and b. The spans are when the device wrote
    // nothing; what it would have written there leaves the connector `shift` seconds
    // later (the output frames' delay), as the frames compared with them do.
    bool lostBetween (double a, double b, double shift = 0.0) const
    {
        for (const auto& s : rec.lostOutput)
            if (s.to + shift >= a && s.from + shift <= b)
                return true;
        return false;
    }
    static double delayOf (const OutputFrame& f) { return f.rate > 0.0 ? f.delay / f.rate : 0.0; }

    // Frames from one output frame to the next, counted at the lowest rate their
    // frame numbers allow (30 for drop-frame code); nothing when either is no time at
    // it. countFps receives the rate.
    static std::optional<int64_t> countedFrames (const OutputFrame& p, const OutputFrame& f, int& countFps)
    {
        const bool drop = f.time.dropFrame;
        const int fps = drop ? 30 : std::max ({ 24, p.time.frames + 1, f.time.frames + 1 });
        countFps = fps <= 24 ? 24 : fps <= 25 ? 25
                                              : 30;
        const auto a = FrameCount::labelOf (p.time, countFps, drop);
        const auto b = FrameCount::labelOf (f.time, countFps, drop);
        if (a < 0 || b < 0)
            return std::nullopt;
        return FrameCount::distance (a, b, countFps, drop);
    }

    void checkJamContinuous()
    {
        const auto& o = rec.output;
        double freewheelFrom = -1.0, errorAtStop = 0.0;
        bool gapDisturbed = false;
        for (size_t i = 0; i < o.size(); ++i)
        {
            const auto& f = o[i];

            // Timing against the input frame of the same time.
            const auto* in = named (f.time, f.t);
            const bool steadyHere = judgeable (f.t);
            if (in != nullptr && std::abs (in->t - f.t) < 0.5)
            {
                const double error = (f.t - in->t) * f.rate;
                const auto& k = kindOf (*in);
                // Samples at 48 kHz (as many more at 96 kHz) for clean code. Hiss and a
                // filtered input move the zero crossings the reader times frames by: there
                // a millisecond, as for the MIDI Time Code.
                const bool clean = plan.hissSnrDb > 100.0 && plan.rollOffHz <= 0.0 && plan.lowCutHz <= 0.0;
                const double tolerance = clean ? ((k.labelFps == 24 || k.stripedFps < 29.99) ? 4.0 : 2.0) * std::max (1.0, f.rate / 48000.0)
                                               : 1.0e-3 * f.rate;
                if (steadyHere && in->intact && epochAt (f.t) != nullptr && f.t >= epochAt (f.t)->learnt && std::abs (error) > tolerance)
                    add ("jam_on_time", f.t, "jammed " + f.time.toString() + " leaves " + fmt (error, 1) + " samples from the input's frame");

                // Freewheel: the code gone while the machine runs on smoothly. A change
                // of speed or a locate while nothing is heard cannot be followed: the rest
                // of that gap is not judged (until code is heard again).
                const int t = truthAt (f.t);
                const bool codeGone = t >= 0 && ! truth[(size_t) t].audible;
                if (! codeGone)
                    gapDisturbed = false;
                if (codeGone && truth[(size_t) t].smooth && ! inside (eventsOnly(), f.t) && ! gapDisturbed)
                {
                    if (freewheelFrom < 0.0)
                    {
                        freewheelFrom = f.t;
                        errorAtStop = error;
                    }
                    else if (std::abs (error - errorAtStop) > 2.0 + 1.0 * (f.t - freewheelFrom))
                        add ("jam_on_time", f.t, "freewheeling jammed code drifted " + fmt (error - errorAtStop, 1) + " samples in " + fmt (f.t - freewheelFrom, 2) + " s");
                }
                else
                {
                    gapDisturbed = gapDisturbed || codeGone;
                    freewheelFrom = -1.0;
                }
            }

            if (i == 0 || o[i - 1].segment != f.segment)
                continue;
            const auto& p = o[i - 1];
            const double frame = (f.t - p.t);
            if (frame <= 0.0)
                continue;
            // A frame a lost cycle cut into may be missing or misread: the count is
            // judged from the frames on either side of what the output lost.
            // (The frame lasts until the next one begins, a slow one longer than 1/24 s.)
            const double nominalFrame = 1.0 / 24.0;
            const double fEnd = std::max (f.t + nominalFrame, i + 1 < o.size() && o[i + 1].segment == f.segment ? o[i + 1].t : 0.0);
            if (lostBetween (p.t - nominalFrame, fEnd, delayOf (f)))
                continue;
            // The count: one on.
            int countFps = 0;
            const auto counted = countedFrames (p, f, countFps);
            if (! counted)
            {
                add ("jam_count", f.t, "jammed frame " + f.time.toString() + " is no time at " + std::to_string (countFps) + " fps");
                continue;
            }
            if (*counted * (f.reverse ? -1 : 1) == 1)
                continue;
            if (inside (discontinuities(), f.t))
                continue;
            add ("jam_count", f.t, "jammed count " + p.time.toString() + " -> " + f.time.toString() + " with no discontinuity in the input");
        }
    }

    const std::vector<Span>& eventsOnly()
    {
        if (eventSpans.empty())
        {
            eventSpans.push_back ({ -1.0, -1.0 });
            for (const auto& e : rec.events)
                eventSpans.push_back ({ e.t, e.until + 0.2 });
        }
        return eventSpans;
    }
    std::vector<Span> eventSpans;

    // Where the input's count really breaks: the jammed count may break there too.
    // Where the input's count really breaks (a new reel, a cue, a wind, a start or stop,
    // a restart, a clock jump, a splice, code back after a gap the freewheel did not
    // cover), and with periodChanges where the device's period changed.
    std::vector<Span> codeBreaks (bool periodChanges) const
    {
        using K = WorldEvent::Kind;
        std::vector<Span> spans;
        for (const auto& e : rec.events)
            if (e.kind == K::reelStart || e.kind == K::locate || e.kind == K::windStart || e.kind == K::windEnd || e.kind == K::stop
                || e.kind == K::start || e.kind == K::restart || e.kind == K::clockJump || (periodChanges && e.kind == K::periodChange))
                spans.push_back ({ e.t - 0.05, e.until + 0.6 });
        for (size_t i = 1; i < truth.size(); ++i)
        {
            const auto& p = truth[i - 1];
            const auto& f = truth[i];
            const auto& k = kindOf (f);
            // A splice: neighbouring frames on the tape that do not count on.
            if (p.reel == f.reel && std::abs (p.index - f.index) == 1
                && std::llabs (FrameCount::distance (p.label, f.label, k.labelFps, k.drop)) != 1)
                spans.push_back ({ f.t - 0.05, f.t + 1.0 });
        }
        double lastAudible = -never;
        for (const auto& f : truth)
        {
            if (! f.audible)
                continue;
            if (f.t - lastAudible > plan.freewheelSeconds + 2.0 * frameSeconds (f))
                spans.push_back ({ f.t - 0.05, f.t + 1.0 });
            lastAudible = f.t;
        }
        return spans;
    }

    // The jammed count may break where the input's does.
    const std::vector<Span>& discontinuities()
    {
        if (discontinuitySpans.empty())
        {
            discontinuitySpans = codeBreaks (false);
            discontinuitySpans.push_back ({ -1.0, -1.0 });
        }
        return discontinuitySpans;
    }
    std::vector<Span> discontinuitySpans;

    void checkJamOnce()
    {
        const auto& o = rec.output;
        if (o.size() < 2)
            return;
        // The count never breaks but where the output was lost or the device restarted.
        for (size_t i = 1; i < o.size(); ++i)
        {
            const auto& p = o[i - 1];
            const auto& f = o[i];
            if (p.segment != f.segment)
                continue;
            int countFps = 0;
            const auto step = countedFrames (p, f, countFps).value_or (0);
            // A frame a lost cycle cut into may be missing or misread.
            const double frame = 1.0 / 24.0;
            if (step != 1 && ! lostBetween (p.t - frame, f.t + frame, delayOf (f)))
                add ("jam_count", f.t, "jam once counted " + p.time.toString() + " -> " + f.time.toString());
        }
        // Its rate: the code's real one, when the machine played at its own speed.
        const int first = truthAt (o.front().t);
        if (first < 0)
            return;
        const auto& in = truth[(size_t) first];
        const auto& k = kindOf (in);
        if (! in.smooth || std::abs (std::abs (in.speed) - 1.0) > 1e-9 || k.playFactor != 1.0)
            return;
        size_t end = 1;
        while (end < o.size() && o[end].segment == o.front().segment && ! lostBetween (o.front().t, o[end].t, delayOf (o[end])))
            ++end;
        if (end < 250)
            return;
        const double fps = (double) (end - 1) / (o[end - 1].t - o.front().t);
        if (std::abs (fps / k.realFps() - 1.0) > 2e-4)
            add ("jam_once_rate", o.front().t, "jam once runs at " + fmt (fps, 4) + " fps on " + k.name + " code (" + fmt (k.realFps(), 4) + " fps)");
    }

    void checkPanel()
    {
        if (plan.mode == Mode::freeRun)
            return;
        for (const auto& r : rec.panel)
        {
            if (! judgeable (r.t))
                continue;
            const auto* e = epochAt (r.t);
            if (e == nullptr || r.t < e->learnt)
                continue;
            const int i = truthAt (r.t);
            const auto& f = truth[(size_t) i];
            const auto& k = kindOf (f);
            const auto shown = FrameCount::labelOf ({ r.shown.hours, r.shown.minutes, r.shown.seconds, r.shown.frames, k.drop }, k.labelFps, k.drop);
            if (shown < 0 || std::llabs (FrameCount::distance (shown, f.label, k.labelFps, k.drop)) > 2)
                add ("panel", r.t, "shows " + r.shown.toString() + " while the code plays " + f.time.toString());
            if (r.fps != k.labelFps || (r.rateCode == 2) != k.drop)
                add ("panel", r.t, "shows " + std::to_string (r.fps) + (r.rateCode == 2 ? " Drop" : "") + " for " + k.name + " code");
        }
    }
};
}   // namespace

std::vector<Violation> judge (const SessionRecord& r)
{
    return Judge (r).run();
}
}   // namespace sim
