/*
 * Draws a whole simulated session from one seed and can print it as a line of text. makePlan seeds
 * a single generator, picks the settings, then builds reels and transport steps together, because
 * where the machine may go next depends on the length of the reel it holds and on a running
 * estimate of the tape position. Device events come last, since their times are spread over the
 * length the steps add up to. The order of the draws is part of the result: adding, removing or
 * moving one changes what later draws give for the same seed.
 */
#include "SessionPlan.h"

#include "MtcTimeline.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

namespace sim
{
const std::vector<CodeKind>& codeKinds()
{
    // Reel::kind is an index into this table, so its order matters: reordering or inserting a row
    // changes what a seed draws. The last two rows keep their label count but play at another
    // rate: 24 * 25/24 gives 25 real frames a second, 25 * 24/25 gives 24.
    static const std::vector<CodeKind> kinds {
        { "24", 24, false, 24.0, 1.0 },
        { "25", 25, false, 25.0, 1.0 },
        { "29.97df", 30, true, 30000.0 / 1001.0, 1.0 },
        { "29.97nd", 30, false, 30000.0 / 1001.0, 1.0 },
        { "30", 30, false, 30.0, 1.0 },
        { "23.976", 24, false, 24000.0 / 1001.0, 1.0 },
        { "24@pal", 24, false, 24.0, 25.0 / 24.0 },    // film code played at PAL speed
        { "25@film", 25, false, 25.0, 24.0 / 25.0 },   // PAL code pulled down to film speed
    };
    return kinds;
}

const char* modeName (Mode m)
{
    switch (m)
    {
        case Mode::quarterFrames: return "quarter-frames";
        case Mode::fullFrames: return "full-frames";
        case Mode::jamOnce: return "jam-once";
        case Mode::jamContinuous: return "jam-continuously";
        case Mode::freeRun: return "free-run";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

double Plan::seconds() const
{
    double total = 0.0;
    for (const auto& s : steps)
        total += s.seconds;
    return total;
}

std::string Plan::describe() const
{
    std::ostringstream o;
    // Hiss is printed only below 100 dB, because the default of 200 dB stands for none; the two
    // filters use 0 for none.
    o << "seed " << seed << ": " << modeName (mode) << ", " << seconds() << " s, " << sampleRate << " Hz, period " << period
      << (jackClock ? ", JACK clock" : ", ALSA xrun count") << ", freewheel " << freewheelSeconds << " s";
    if (hissSnrDb < 100.0)
        o << ", hiss " << hissSnrDb << " dB";
    if (rollOffHz > 0.0)
        o << ", roll-off " << rollOffHz << " Hz";
    if (lowCutHz > 0.0)
        o << ", low cut " << lowCutHz << " Hz";
    o << "; reels:";
    for (const auto& r : reels)
        o << " " << codeKinds()[(size_t) r.kind].name << "@" << r.start.toSmpteString() << " (" << r.levelDb << " dB, "
          << r.dropouts.size() << " dropouts, " << r.splices.size() << " splices)";
    return o.str();
}

namespace
{
// All randomness passes through this one engine. Each distribution is made afresh for its call, so
// nothing but the engine carries over from draw to draw.
struct Draw
{
    explicit Draw (uint64_t seed) : rng (seed) {}
    double uniform (double a, double b) { return std::uniform_real_distribution<double> (a, b) (rng); }
    // Even on a logarithmic scale, so each doubling is equally likely. Both bounds must be above
    // zero.
    double logUniform (double a, double b) { return std::exp (uniform (std::log (a), std::log (b))); }
    // Both ends are included.
    int integer (int a, int b) { return std::uniform_int_distribution<int> (a, b) (rng); }
    bool chance (double p) { return uniform (0.0, 1.0) < p; }
    // Values repeated in the list are drawn more often, which is how callers weight them. The list
    // must not be empty.
    template <typename T>
    const T& pick (const std::vector<T>& v)
    {
        return v[(size_t) integer (0, (int) v.size() - 1)];
    }
    std::mt19937_64 rng;
};

Timecode randomStart (Draw& d, const CodeKind& k)
{
    // A braced list is evaluated left to right, so these draws keep their order on every compiler.
    Timecode t { d.integer (0, 23), d.integer (0, 59), d.integer (0, 59), d.integer (0, k.labelFps - 1), k.drop };
    // Drop-frame numbering skips frames 0 and 1 at the start of each minute except every tenth: a
    // drawn 10:07:00 frame 1 becomes frame 2, while 10:10:00 frame 1 stays.
    if (k.drop && t.seconds == 0 && t.frames < 2 && t.minutes % 10 != 0)
        t.frames = 2;
    // Now and then a reel that runs through midnight.
    if (d.chance (0.05))
        t = { 23, 59, d.integer (0, 40), 0, k.drop };
    return t;
}

Reel makeReel (Draw& d, int kind)
{
    const auto& k = codeKinds()[(size_t) kind];
    Reel r;
    r.kind = kind;
    r.start = randomStart (d, k);
    // The 60 s minimum keeps the ranges below, and the cue ranges in makePlan, from turning upside
    // down.
    r.seconds = d.uniform (60.0, 120.0);
    r.levelDb = d.chance (0.2) ? d.uniform (-24.0, -12.0) : d.uniform (-12.0, -1.0);

    const double frame = 1.0 / k.stripedFps;
    // At most one dropout per 15 s of tape: up to 4 on a 60 s reel, up to 8 on one of 120 s.
    const int dropouts = d.integer (0, (int) (r.seconds / 15.0));
    for (int i = 0; i < dropouts; ++i)
    {
        // A dropout lasts 3 s at most, so starting 4 s before the end leaves at least a second of
        // tape after it.
        const double at = d.uniform (3.0, r.seconds - 4.0);
        const double length = d.chance (0.3) ? frame * d.uniform (0.6, 1.4) : d.logUniform (frame, 3.0);
        r.dropouts.push_back ({ at, at + length });
    }
    // The count is drawn once, in the initialiser, and the loop runs it down; the loops below do
    // the same.
    for (int i = d.integer (0, 3); i > 0; --i)
    {
        const double at = d.uniform (1.0, r.seconds - 1.0);
        r.dips.push_back ({ at, at + d.uniform (0.1, 2.0), -d.uniform (6.0, 20.0) });
    }
    for (int i = d.integer (0, 3); i > 0; --i)
        r.wrongTimeFrames.push_back (d.uniform (2.0, r.seconds - 2.0));
    for (int i = d.integer (0, 3); i > 0; --i)
        r.flippedBits.push_back (d.uniform (2.0, r.seconds - 2.0));
    for (int i = d.integer (0, 2); i > 0; --i)
        r.polaritySwaps.push_back (d.uniform (2.0, r.seconds - 2.0));
    if (d.chance (0.3))
    {
        // A joined recording: other code, at any phase, maybe the other way round.
        const double at = d.uniform (10.0, r.seconds - 10.0);
        r.splices.push_back ({ at, randomStart (d, k), d.uniform (0.0, 0.95), d.chance (0.5) });
    }
    // Only the dropouts are put in order, and they may overlap. The other damage lists stay in the
    // order drawn.
    std::sort (r.dropouts.begin(), r.dropouts.end(), [] (auto& a, auto& b) { return a.from < b.from; });
    return r;
}
}   // namespace

Plan makePlan (uint64_t seed, double minutes)
{
    // Multiplying by an odd number modulo 2^64 maps different seeds to different engine seeds, and
    // sets neighbouring ones far apart.
    Draw d (seed * 0x9E3779B97F4A7C15ull + 1);
    Plan p;
    p.seed = seed;

    const double modeDraw = d.uniform (0.0, 1.0);
    // Shares: 35 % quarter frames, 15 % full frames, 12 % jam once, 28 % jam continuously, 10 %
    // free run.
    p.mode = modeDraw < 0.35   ? Mode::quarterFrames
             : modeDraw < 0.5  ? Mode::fullFrames
             : modeDraw < 0.62 ? Mode::jamOnce
             : modeDraw < 0.9  ? Mode::jamContinuous
                               : Mode::freeRun;
    p.freewheelSeconds = d.pick (std::vector<double> { 0.0, 0.5, 1.0, 1.0, 1.0, 2.0, 10.0 });
    p.sampleRate = d.pick (std::vector<double> { 44100.0, 44100.0, 48000.0, 48000.0, 48000.0, 48000.0, 48000.0, 96000.0 });
    p.period = d.pick (std::vector<int> { 64, 128, 256, 256, 512, 1024, 1024, 2048 });
    p.jackClock = d.chance (0.6);
    // Damage within what the reader hears: hiss down to 26 dB below the code, a worn
    // head's roll-off, and a gentle low cut only on clean code (with hiss, a low cut
    // moves the zero crossings past what the decoder takes).
    if (d.chance (0.4))
        p.hissSnrDb = d.uniform (26.0, 45.0);
    if (d.chance (0.4))
        p.rollOffHz = d.uniform (3000.0, 10000.0);
    if (p.hissSnrDb > 100.0 && d.chance (0.3))
        p.lowCutHz = d.uniform (30.0, 150.0);
    p.userBits = (uint32_t) d.integer (0, 0x7fffffff);
    p.freeRunRateIndex = d.integer (0, 3);
    // Frames 2 to 23 exist at 24, 25 and 30 frames a second, and are never among the numbers
    // drop-frame skips.
    p.freeRunStart = { d.integer (0, 23), d.integer (0, 59), d.integer (0, 59), d.integer (2, 23), false };

    const double total = minutes * 60.0;
    const int numKinds = (int) codeKinds().size();

    // The machine: reels threaded one after another, played, stopped, wound, cued.
    double position = 0.0;   // where on the reel the machine roughly is
    auto newReel = [&] {
        p.reels.push_back (makeReel (d, d.integer (0, numKinds - 1)));
        TransportStep s;
        s.kind = TransportStep::Kind::newReel;
        s.reel = (int) p.reels.size() - 1;
        s.cueTo = position = d.uniform (0.5, 5.0);
        s.seconds = d.uniform (0.5, 3.0);
        p.steps.push_back (s);
    };
    auto wowOf = [&] (TransportStep& s) {
        if (d.chance (0.5))
        {
            s.wowDepth = d.uniform (0.001, 0.003);
            s.wowHz = d.uniform (0.5, 2.0);
        }
        if (d.chance (0.3))
        {
            s.flutterDepth = d.uniform (0.0001, 0.0005);
            s.flutterHz = d.uniform (5.0, 10.0);
        }
    };
    auto play = [&] (double speed, double seconds) {
        TransportStep s;
        s.kind = TransportStep::Kind::play;
        s.speed = speed;
        s.seconds = seconds;
        s.ramp = d.uniform (0.2, 1.0);
        wowOf (s);
        p.steps.push_back (s);
        // A steady ramp covers half the distance of full speed: 10 s at speed 1 with a 1 s ramp
        // moves 9.5 s of tape. Reverse play has a negative speed and moves the estimate back.
        position += speed * (seconds - 0.5 * s.ramp);
    };
    // The tape that passes during the run-down is not added to the position, which stays an
    // estimate.
    auto stop = [&] {
        TransportStep s;
        s.kind = TransportStep::Kind::stop;
        s.ramp = d.uniform (0.3, 1.5);
        s.seconds = s.ramp + d.uniform (0.5, 4.0);
        p.steps.push_back (s);
    };

    newReel();
    // Actions are added whole, so the session usually ends somewhat after the requested length.
    while (p.seconds() < total)
    {
        // Valid only until newReel grows the vector; the branch that calls it does not use this
        // reference afterwards.
        const auto& reel = p.reels.back();
        const double action = d.uniform (0.0, 1.0);
        const double speed = d.chance (0.7) ? 1.0 : d.uniform (0.9, 1.1);
        if (position > reel.seconds - 15.0 || position < 1.0)
        {
            // Near an end: cue back into the reel while playing, or stop and rewind.
            TransportStep s;
            s.kind = TransportStep::Kind::locate;
            // Cueing into the first half gets clear of the end margin: on a 60 s reel the cue is
            // at 30 s at most, and 10 s of play reaches 40, short of the 45 s limit.
            s.cueTo = position = d.uniform (1.0, reel.seconds * 0.5);
            s.seconds = d.uniform (3.0, 10.0);
            s.speed = 1.0;
            wowOf (s);
            p.steps.push_back (s);
            position += s.seconds;
        }
        else if (action < 0.45)
            play (speed, d.uniform (5.0, 40.0));
        else if (action < 0.6)
        {
            stop();
            play (speed, d.uniform (3.0, 20.0));
        }
        else if (action < 0.7)
        {
            TransportStep s;
            s.kind = TransportStep::Kind::locate;
            // At most 15 s at 1.1 follows, 16.5 s of tape, so a cue 20 s before the end stays on
            // the reel.
            s.cueTo = position = d.uniform (1.0, reel.seconds - 20.0);
            s.seconds = d.uniform (2.0, 15.0);
            s.speed = speed;
            wowOf (s);
            p.steps.push_back (s);
            position += speed * s.seconds;
        }
        else if (action < 0.78)
        {
            stop();
            TransportStep s;
            s.kind = TransportStep::Kind::wind;
            s.speed = (d.chance (0.5) ? 1.0 : -1.0) * d.uniform (2.0, 10.0);
            s.ramp = d.uniform (0.3, 1.0);
            s.seconds = 2.0 * s.ramp + d.uniform (0.5, 3.0);
            // Run-up and run-down each cover half their distance, together one ramp's worth less
            // than full speed: 10x for 4 s with 1 s ramps moves 30 s of tape.
            const double moved = s.speed * (s.seconds - s.ramp);
            if (position + moved < 1.0 || position + moved > reel.seconds - 15.0)
                s.speed = -s.speed;
            // The other direction may not fit either. From 30 s on a 60 s reel, 30 s forward
            // passes the 45 s limit and 30 s back reaches 0, so the estimate is held at 1.
            position = std::clamp (position + s.speed * (s.seconds - s.ramp), 1.0, reel.seconds - 1.0);
            p.steps.push_back (s);
            stop();
            play (1.0, d.uniform (3.0, 15.0));
        }
        else if (action < 0.86)
        {
            stop();
            const double seconds = std::min (d.uniform (2.0, 10.0), position - 1.0);
            // play draws a ramp of up to 1 s, so a shorter reverse might never reach its speed; it
            // is left out and the machine just plays on.
            if (seconds > 1.0)
            {
                play (-1.0, seconds);
                stop();
            }
            play (1.0, d.uniform (3.0, 15.0));
        }
        else
        {
            stop();
            newReel();
            // One draw after the other, in this order: the compilers evaluate a call's
            // arguments in different orders, and a seed must draw the same session.
            const double seconds = d.uniform (5.0, 30.0);
            const double newSpeed = d.chance (0.8) ? 1.0 : speed;
            play (newSpeed, seconds);
        }
    }

    // The device: what goes wrong with it over the session.
    const double length = p.seconds();
    auto at = [&] { return d.uniform (1.0, length - 1.0); };
    // The divisor is drawn once, giving one loss per 10 to 60 s on average: 10 to 60 of them in a
    // 600 s session. Four in five lose a single cycle, the rest 2 to 6 in a row.
    for (int i = (int) (length / d.uniform (10.0, 60.0)); i > 0; --i)
        p.device.push_back ({ DeviceEvent::Kind::lostCycles, at(), 0, 0.0, d.chance (0.2) ? d.integer (2, 6) : 1, 0.0 });
    // Each way of reporting losses gets the trouble peculiar to it: late callbacks for the frame
    // clock, playback-only underruns for the xrun count.
    if (p.jackClock)
        for (int i = (int) (length / d.uniform (20.0, 90.0)); i > 0; --i)
            p.device.push_back ({ DeviceEvent::Kind::lateCallback, at(), 0, 0.0, 1, 0.0 });
    else
        for (int i = (int) (length / d.uniform (20.0, 90.0)); i > 0; --i)
            p.device.push_back ({ DeviceEvent::Kind::playbackUnderrun, at(), 0, 0.0, 1, 0.0 });
    if (d.chance (0.3))
        p.device.push_back ({ DeviceEvent::Kind::clockJump, at(), 0, 0.0, 1, d.logUniform (0.05, 10.0) });
    if (d.chance (0.3))
        p.device.push_back ({ DeviceEvent::Kind::periodChange, at(), d.pick (std::vector<int> { 64, 256, 1024, 2048 }), 0.0, 1, 0.0 });
    if (d.chance (0.15))
        p.device.push_back ({ DeviceEvent::Kind::rateChange, at(), 0, d.pick (std::vector<double> { 44100.0, 48000.0, 96000.0 }), 1, 0.0 });
    // Events were added kind by kind, so they are put in time order here.
    std::sort (p.device.begin(), p.device.end(), [] (auto& a, auto& b) { return a.at < b.at; });
    return p;
}
}   // namespace sim
