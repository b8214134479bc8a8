/*
 * Alters LTC signals in the ways a tape or an edit might, keeping samples and frame list in step.
 * dropout, attenuate, addHiss and invertFrom work in place, while wow and splice build a new
 * signal and recompute the frame positions. Ranges are half-open, but a frame's lastSample is
 * inclusive, which is where the additions and subtractions of 1 come from.
 */
#include "TapeEdits.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace testsignals
{
namespace
{
// The size itself is a valid result, so that it can serve as an exclusive end.
int64_t clampToSignal (const LtcSignal& s, int64_t i) { return std::clamp<int64_t> (i, 0, (int64_t) s.samples.size()); }
}   // namespace

void dropout (LtcSignal& s, int64_t from, int64_t to)
{
    from = clampToSignal (s, from);
    to = clampToSignal (s, to);
    if (to <= from)
        return;
    std::fill (s.samples.begin() + from, s.samples.begin() + to, 0.0f);
    // For a dropout over [100, 200), a frame ending at sample 100 goes and one starting at 200
    // stays.
    s.frames.erase (std::remove_if (s.frames.begin(), s.frames.end(), [&] (const EncodedFrame& f) { return f.lastSample >= from && f.firstSample < to; }),
                    s.frames.end());
}

void attenuate (LtcSignal& s, double decibels, int64_t from, int64_t to)
{
    from = clampToSignal (s, from);
    to = to < 0 ? (int64_t) s.samples.size() : clampToSignal (s, to);
    // Decibels are turned into an amplitude factor: -20 gives 0.1.
    const auto gain = (float) std::pow (10.0, decibels / 20.0);
    for (int64_t i = from; i < to; ++i)
        s.samples[(size_t) i] *= gain;
}

void addHiss (LtcSignal& s, double snrDecibels, unsigned seed)
{
    double power = 0.0;
    int64_t counted = 0;
    for (float x : s.samples)
        if (x != 0.0f)
        {
            power += (double) x * x;
            ++counted;
        }
    if (counted == 0)
        return;
    // Code at a steady level of 0.5 has an RMS of 0.5, so a ratio of 20 dB gives noise with an RMS
    // of 0.05.
    const double noiseRms = std::sqrt (power / (double) counted) / std::pow (10.0, snrDecibels / 20.0);
    std::mt19937 rng (seed);
    std::normal_distribution<double> noise (0.0, noiseRms);
    for (auto& x : s.samples)
        x += (float) noise (rng);
}

LtcSignal wow (const LtcSignal& in, double depth, double hz)
{
    // Output sample i plays input position x(i), with dx/di = 1 + depth sin (w i).
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / in.sampleRate;
    // position is the integral of speed, which is where the division by w comes from. hz must not
    // be 0, and depth must stay below 1 in size so that speed remains positive and timeOf has a
    // single answer.
    const double swing = depth / w;
    auto position = [&] (double i) { return i + swing * (1.0 - std::cos (w * i)); };
    auto speed = [&] (double i) { return 1.0 + depth * std::sin (w * i); };

    // The output sample at which input position p plays (x rises steadily: Newton).
    auto timeOf = [&] (double p) {
        double i = p;
        for (int k = 0; k < 20; ++k)
            i -= (position (i) - p) / speed (i);
        return i;
    };

    LtcSignal out;
    out.sampleRate = in.sampleRate;
    const auto last = (double) in.samples.size() - 1.0;
    for (int64_t i = 0;; ++i)
    {
        const double x = position ((double) i);
        // The output ends where the input runs out, so its length can differ from the input's. An
        // empty input has last at -1 and stops at once.
        if (x > last)
            break;
        const auto k = (size_t) x;
        const double frac = x - (double) k;
        const float a = in.samples[k];
        const float b = k + 1 < in.samples.size() ? in.samples[k + 1] : a;
        out.samples.push_back ((float) (a + (b - a) * frac));
    }
    // The end is mapped as the first sample after the frame, then stepped back by one. Frames that
    // touch in the input therefore share one mapped boundary and still touch in the output.
    for (const auto& f : in.frames)
        out.frames.push_back ({ (int64_t) std::llround (timeOf ((double) f.firstSample)),
                                (int64_t) std::llround (timeOf ((double) (f.lastSample + 1))) - 1, f.time });
    return out;
}

void invertFrom (LtcSignal& s, int64_t sample)
{
    for (auto i = (size_t) clampToSignal (s, sample); i < s.samples.size(); ++i)
        s.samples[i] = -s.samples[i];
}

std::function<void (int, LTCFrame&)> wrongMinutes (int frameIndex, int minutes)
{
    return [=] (int i, LTCFrame& f) {
        if (i != frameIndex)
            return;
        // The frame stores decimal digits separately: 47 becomes units 7 and tens 4.
        f.mins_units = (unsigned int) (minutes % 10);
        f.mins_tens = (unsigned int) (minutes / 10);
    };
}

LtcSignal splice (const LtcSignal& a, size_t atFrame, const LtcSignal& b)
{
    // atFrame 0 is refused because the cut needs kept frames of a before it, and its last kept
    // sample is read below.
    if (atFrame == 0 || atFrame >= a.frames.size() || b.frames.empty())
        throw std::invalid_argument ("splice needs a frame of a before the cut and one after, and a frame of b");

    const int64_t cut = a.frames[atFrame].firstSample;
    const int64_t from = b.frames.front().firstSample;
    // If both sides of the cut have the same sign there would be no transition at the joint, so
    // all of b is flipped.
    const bool sameLevel = (a.samples[(size_t) cut - 1] > 0.0f) == (b.samples[(size_t) from] > 0.0f);
    const float sign = sameLevel ? -1.0f : 1.0f;

    LtcSignal out;
    out.sampleRate = a.sampleRate;
    out.samples.assign (a.samples.begin(), a.samples.begin() + cut);
    for (auto i = (size_t) from; i < b.samples.size(); ++i)
        out.samples.push_back (sign * b.samples[i]);
    out.frames.assign (a.frames.begin(), a.frames.begin() + (std::ptrdiff_t) atFrame);
    // With the cut at 1000 and b's first frame at 40, a frame at 40 to 1039 moves to 1000 to 1999.
    for (auto f : b.frames)
        out.frames.push_back ({ f.firstSample - from + cut, f.lastSample - from + cut, f.time });
    return out;
}
}   // namespace testsignals
