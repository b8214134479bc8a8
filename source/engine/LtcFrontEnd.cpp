#include "LtcFrontEnd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The summing window, as a share of the half-bit: well short of the whole, so that a
// period estimate twice too long (whole bits taken for half-bits) still lets half-bits
// through, to be seen and to put the estimate right.
constexpr double windowShare = 0.6;
// Hysteresis, as a share of the sum's expected peak (window * level).
constexpr double hysteresisShare = 0.3;
// A half-bit whose sum peaked below this share of the expected peak was barely told
// from its neighbours.
constexpr double weakShare = 0.12;
// Longest window, in seconds: a half-bit of 25 fps code at half its speed. Slower code is
// summed over this much, which still takes most noise out, and the delay it needs
// stays under half a millisecond (MIDI Time Code waits for it).
constexpr double longestWindowSeconds = 0.0005;
// Half-bits shorter than this (samples) are fast code: not summed, and handed on as they are.
constexpr double fastHalfBit = 4.0;

uint32_t ringSizeFor (int length)
{
    uint32_t size = 2;
    while (size < (uint32_t) length + 2)
        size <<= 1;
    return size;
}
}   // namespace

void LtcFrontEnd::prepare (double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    maxWindow = std::max (1, (int) std::lround (rate * longestWindowSeconds));
    // A transition is known once the sum has crossed zero (half a window after it) and
    // gone past the hysteresis (0.15 of a window more for a sharp edge, more for a
    // rounded one). One that comes later still is written at once, a little late.
    delay = (int) std::ceil (0.65 * maxWindow) + 4;
    const auto size = ringSizeFor (delay);
    ring.assign (size, 0.0f);
    ringMask = size - 1;
    reset();
}

void LtcFrontEnd::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writePos = 0;
    sum = previousSum = 0.0;
    state = 1;
    lastZero = 0.0;
    cellPeak = 0.0;
    level = 0.0;
    gain = 1.0f;
    spread = 0.0;
    samplesSinceTransition = 0;
    lastTransition = -1.0;
    lastLoud = lastAwake = std::numeric_limits<int64_t>::min() / 2;
    wentQuiet = false;
    sampleIndex = 0;
    positionOffset = 0;
    halfBit = rate / (25.0 * 160.0);
    intervals.fill (0.0f);
    intervalCount = 0;
    misfits = 0;
    searching = false;
    settled = 0;
    pendingHead = pendingTail = 0;
    outIndex = 0;
    outLevel = 0.9f;
    ambiguous.fill (std::numeric_limits<int64_t>::min());
    peaks.fill (0.0f);
    peakPositions.fill (std::numeric_limits<int64_t>::min());
    peakNext = 0;
    ambiguousNext = 0;
    window = 1;
    setWindow ((int) std::lround (windowShare * halfBit));
    levelDb.store (-100.0, std::memory_order_relaxed);
    snrDb.store (0.0, std::memory_order_relaxed);
}

void LtcFrontEnd::setWindow (int length) noexcept
{
    window = std::clamp (length, 1, maxWindow);
    sum = 0.0;
    for (int k = 1; k <= window; ++k)
        sum += ring[(writePos - (uint32_t) k) & ringMask];
}

int LtcFrontEnd::process (const float* in, float* out, int n, int64_t position) noexcept
{
    if (ring.empty())
        return 0;
    int written = 0;

    positionOffset = position - sampleIndex;
    const double floorAmplitude = std::pow (10.0, floorDbfs / 20.0);

    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        ring[writePos & ringMask] = x;
        sum += (double) x - (double) ring[(writePos - (uint32_t) window) & ringMask];
        ++writePos;
        // Rounding in the running sum never builds up: it is summed afresh now and then.
        if ((writePos & 0xffffu) == 0)
            setWindow (window);

        const double s = sum;
        if (state > 0 ? (previousSum >= 0.0 && s < 0.0) : (previousSum <= 0.0 && s > 0.0))
            lastZero = (double) (sampleIndex - 1) + previousSum / (previousSum - s);
        previousSum = s;

        const double threshold = std::max (hysteresisShare * level, floorAmplitude) * window;
        if (std::abs (s) >= threshold)
            lastLoud = sampleIndex;
        if (std::abs (s) >= 0.5 * threshold)
            lastAwake = sampleIndex;
        if (s * state < -threshold)
        {
            // The sum of a step crosses zero half a window after it.
            transition (lastZero - 0.5 * window + 1.0, positionOffset);
            state = -state;
            cellPeak = s * state;
            wentQuiet = false;
        }
        else if (! wentQuiet && lastTransition >= 0.0 && lastLoud > (int64_t) lastTransition
                 && sampleIndex - lastAwake > window + 2)
        {
            // The input went quiet (a dropout, the end of the code; its sum stayed near
            // zero for a window, which no plateau of code, tilted or noisy, does): the
            // decoder, reading the input itself, would take the fall for a last
            // transition, which ends the frame before it. The fall began where the sum
            // last stood past the hysteresis, less 0.7 of the window.
            wentQuiet = true;
            if (pendingTail - pendingHead < (uint32_t) pending.size())
                pending[pendingTail++ & 255u] = (int64_t) std::lround ((double) lastLoud + 2.0 - 0.7 * window) + delay;
        }
        else
        {
            cellPeak = std::max (cellPeak, s * state);
            // Code that stops or fades: the level falls, so quieter code is heard again.
            if (++samplesSinceTransition > 8 * (int64_t) std::max (halfBit, (double) window))
                level *= 0.9995;
        }

        while (pendingHead != pendingTail && pending[pendingHead & 255u] <= outIndex)
        {
            outLevel = -outLevel;
            ++pendingHead;
        }
        // Output from before the first input sample is left out: the decoder starts on
        // the input's first sample, as it would on the input itself.
        if (outIndex >= delay)
        {
            if (halfBit >= fastHalfBit)
            {
                out[written++] = outLevel;
            }
            else
            {
                // Fast code (wind): half-bits of a few samples are sliced no better than
                // the decoder slices them itself, so it gets the input, delayed as the
                // square wave is and brought to full scale.
                const float delayed = ring[(writePos - 1u - (uint32_t) delay) & ringMask];
                out[written++] = std::clamp (delayed * gain, -0.9f, 0.9f);
            }
        }
        ++outIndex;
        ++sampleIndex;
    }
    return written;
}

void LtcFrontEnd::transition (double at, int64_t offset) noexcept
{
    // Half-bits of a few samples land on the sample grid: no decision there is told
    // apart as weak.
    const bool summed = halfBit >= fastHalfBit;
    const double peak = cellPeak / window;
    if (summed && peak < weakShare * level)
        markAmbiguous ((int64_t) std::floor (at) + offset);
    peaks[peakNext] = (float) peak;
    peakPositions[peakNext] = (int64_t) std::floor (at) + offset;
    peakNext = (peakNext + 1) % peakHistory;

    // The level and the spread of the half-bits about it, from the half-bits' peaks.
    const double deviation = peak - level;
    level += deviation / 16.0;
    spread += (deviation * deviation - spread) / 32.0;
    levelDb.store (level > 0.0 ? 20.0 * std::log10 (level) : -100.0, std::memory_order_relaxed);
    gain = (float) (0.9 / std::max (level, std::pow (10.0, floorDbfs / 20.0)));
    const double noise = std::sqrt (spread * window);
    snrDb.store (noise > 0.0 && level > 0.0 ? std::clamp (20.0 * std::log10 (level / noise), -20.0, 80.0) : 80.0,
                 std::memory_order_relaxed);

    if (lastTransition >= 0.0)
        trackPeriod (at - lastTransition, (int64_t) std::floor (at) + offset);
    lastTransition = at;
    samplesSinceTransition = 0;

    // The new level starts at the sample nearest `at` (noise moves `at` a little either
    // side of where clean code puts it, on a sample).
    if (pendingTail - pendingHead < (uint32_t) pending.size())
        pending[pendingTail++ & 255u] = (int64_t) std::lround (at) + delay;
}

void LtcFrontEnd::trackPeriod (double interval, int64_t position) noexcept
{
    const double r = interval / halfBit;
    bool fits = true;
    // Spacing is judged against a period that 32 spacings have fitted; before that (at
    // the start, after the speed changed) a misfit says the period is new, not that a
    // bit was unsure.
    const bool judged = settled >= 32;
    if (r > 0.6 && r < 1.4)
        halfBit += (interval - halfBit) / 16.0;
    else if (r > 1.6 && r < 2.4)
        halfBit += (0.5 * interval - halfBit) / 16.0;
    else
    {
        fits = false;
        // Between a half-bit and a bit, or a sliver of a half-bit: the decoder may take it
        // either way. (Half a half-bit is rather a sign that the period is twice the
        // code's: the spacing re-seeds it.)
        if (judged && halfBit >= fastHalfBit && ((r >= 1.4 && r <= 1.6) || r <= 0.4))
            markAmbiguous (position);
        // Longer than a bit: transitions went missing (a burst the window smoothed away,
        // a dropout). A frame read across the gap is marked where the next transition
        // was due; one that starts after it is not.
        if (judged && halfBit >= fastHalfBit && r >= 2.6)
            markAmbiguous (position - (int64_t) std::lround (interval - 2.5 * halfBit));
    }

    if (fits)
        settled = std::min (settled + 1, 32);
    intervals[(size_t) (intervalCount++ & 31)] = (float) interval;
    misfits = misfits << 1 | (fits ? 0u : 1u);

    // Spacing that keeps not fitting: the code changed speed (or was never measured).
    // Among the shortest spacings seen is the new half-bit (a few shorter ones may be
    // noise), if the spacing then fits it (noise, whose spacing fits nothing, leaves the
    // period alone).
    if (intervalCount >= 32 && __builtin_popcount (misfits) > 12)
    {
        auto sorted = intervals;
        std::nth_element (sorted.begin(), sorted.begin() + 3, sorted.end());
        double candidate = sorted[3];
        // Spacing all of one length (zeros only, as in user bits left at zero, or ones
        // only) cannot tell a half-bit from a whole bit of code at half the speed: the
        // one nearer normal play is taken. Where both lengths are in view, or a bit's
        // worth of ones or zeros, the spacing says which it is.
        const auto near = [] (double length, double nominal) { return std::abs (std::log (length / nominal)); };
        const double nominal = rate / (25.0 * 160.0);
        const bool oneLength = std::none_of (intervals.begin(), intervals.end(), [candidate] (float d) {
            const double q = d / candidate;
            return (q > 1.7 && q < 2.3) || (q > 0.35 && q < 0.65);
        });
        if (oneLength && candidate >= 2.0 * fastHalfBit && near (0.5 * candidate, nominal) < near (candidate, nominal))
            candidate *= 0.5;
        int fitting = 0;
        for (const float d : intervals)
        {
            const double q = d / candidate;
            fitting += (q > 0.7 && q < 1.3) || (q > 1.7 && q < 2.3);
        }
        // Fast code is handed on as it is, and its spacing on a grid of a sample or two
        // fits loosely: a short candidate is taken as it is.
        if (candidate > 0.5 && (fitting >= 20 || candidate < fastHalfBit))
        {
            halfBit = candidate;
            searching = false;
            settled = 0;
        }
        else
        {
            // Nothing fits: code much faster than the window lets through is summed into
            // mush. The window opens wide to measure the spacing afresh, and when that
            // finds nothing either, goes back to normal speed (where noisy code is read).
            searching = ! searching;
            halfBit = searching ? 1.0 : rate / (25.0 * 160.0);
            settled = 0;
        }
        misfits = 0;
    }

    followPeriod();
}

void LtcFrontEnd::followPeriod() noexcept
{
    // Half-bits of a few samples are not summed: a window of two already hides a half-bit
    // of 1.5 samples, and the spacing would then show only whole bits, read as half-bits
    // of twice the length.
    const double wanted = halfBit < fastHalfBit ? 1.0 : windowShare * halfBit;
    if (std::abs (wanted - window) > 0.75)
        setWindow ((int) std::lround (wanted));
}

void LtcFrontEnd::noteFrameLength (double samples) noexcept
{
    // The decoder's first frame after it locked can be reported longer than it was, so
    // a frame only draws the period towards its own when the two nearly agree; code
    // whose speed jumped is found again from the spacing (trackPeriod).
    const double measured = samples / 160.0;
    if (measured > 0.8 * halfBit && measured < 1.25 * halfBit)
    {
        halfBit += (measured - halfBit) / 4.0;
        followPeriod();
    }
}

void LtcFrontEnd::markAmbiguous (int64_t position) noexcept
{
    ambiguous[(size_t) ambiguousNext] = position;
    ambiguousNext = (ambiguousNext + 1) % ambiguityHistory;
}

bool LtcFrontEnd::ambiguousBetween (int64_t from, int64_t to) const noexcept
{
    for (const auto at : ambiguous)
        if (at >= from && at <= to)
            return true;
    return false;
}

double LtcFrontEnd::levelDbBetween (int64_t from, int64_t to) const noexcept
{
    double total = 0.0;
    int count = 0;
    for (size_t i = 0; i < peakHistory; ++i)
        if (peakPositions[i] >= from && peakPositions[i] <= to)
        {
            total += peaks[i];
            ++count;
        }
    const double mean = count > 0 ? total / count : level;
    return mean > 0.0 ? 20.0 * std::log10 (mean) : -100.0;
}

double LtcFrontEnd::snrDbBetween (int64_t from, int64_t to) const noexcept
{
    double total = 0.0, squares = 0.0;
    int count = 0;
    for (size_t i = 0; i < peakHistory; ++i)
        if (peakPositions[i] >= from && peakPositions[i] <= to)
        {
            total += peaks[i];
            squares += (double) peaks[i] * peaks[i];
            ++count;
        }
    if (count < 8)
        return getSnrDb();
    const double mean = total / count;
    const double noise = std::sqrt (std::max (0.0, squares / count - mean * mean) * window);
    return noise > 0.0 && mean > 0.0 ? std::clamp (20.0 * std::log10 (mean / noise), -20.0, 80.0) : 80.0;
}
