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

// std::lround without the library call (halves away from zero).
int64_t nearestSample (double x) noexcept
{
    return x >= 0.0 ? (int64_t) (x + 0.5) : -(int64_t) (0.5 - x);
}

// std::floor without the library call.
int64_t floorSample (double x) noexcept
{
    const auto t = (int64_t) x;
    return t - (int64_t) ((double) t > x);
}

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
    floorAmplitude = std::pow (10.0, floorDbfs / 20.0);
    maxWindow = std::max (1, (int) std::lround (rate * longestWindowSeconds));
    // A transition is known once the sum has crossed zero (half a window after it) and
    // gone past the hysteresis (0.15 of a window more for a sharp edge, more for a
    // rounded one). One that comes later still is written at once, a little late.
    delay = (int) std::ceil (0.65 * maxWindow) + 4;
    // The ring holds a chunk beyond the delay: a chunk's output is written once it has
    // been sliced.
    const auto size = ringSizeFor (delay + chunk);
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
    crossingAt = 0;
    crossingBefore = crossingAfter = 0.0;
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
    jitter = 0.0;
    pendingHead = pendingTail = 0;
    lastPending = 0;
    edges.fill (std::numeric_limits<int64_t>::min() / 2);
    edgeFalls.fill (0);
    edgeNext = 0;
    outputStart = 0;
    lastDecoderEnd = std::numeric_limits<int64_t>::min() / 2;
    outLevel = 0.9f;
    ambiguous.fill (std::numeric_limits<int64_t>::min());
    peaks.fill (0.0f);
    peakPositions.fill (std::numeric_limits<int64_t>::min());
    peakNext = 0;
    ambiguousNext = 0;
    window = 1;
    setWindow ((int) std::lround (windowShare * halfBit));
    levelPublished.store (0.0, std::memory_order_relaxed);
    noisePublished.store (-1.0, std::memory_order_relaxed);
}

void LtcFrontEnd::setWindow (int length) noexcept
{
    window = std::clamp (length, 1, maxWindow);
    perWindowSample = 1.0 / window;
    sum = 0.0;
    for (int k = 1; k <= window; ++k)
        sum += ring[(writePos - (uint32_t) k) & ringMask];
    followLevel();
}

void LtcFrontEnd::followLevel() noexcept
{
    threshold = std::max (hysteresisShare * level, floorAmplitude) * window;
    decayAfter = 8 * (int64_t) std::max (halfBit, (double) window);
}

double LtcFrontEnd::getLevelDb() const noexcept
{
    const double l = levelPublished.load (std::memory_order_relaxed);
    return l > 0.0 ? 20.0 * std::log10 (l) : -100.0;
}

double LtcFrontEnd::getSnrDb() const noexcept
{
    const double l = levelPublished.load (std::memory_order_relaxed);
    const double noisePower = noisePublished.load (std::memory_order_relaxed);
    if (noisePower < 0.0)
        return 0.0;
    const double noise = std::sqrt (noisePower);
    return noise > 0.0 && l > 0.0 ? std::clamp (20.0 * std::log10 (l / noise), -20.0, 80.0) : 80.0;
}

namespace
{
// libltc's own conversion of a float sample (ltc_decoder_write_float).
uint8_t decoderSample (float x) noexcept
{
    return (uint8_t) (int) (x * 127.0f + 128.0f);
}

void put (float* out, float x) noexcept { *out = x; }
void put (uint8_t* out, float x) noexcept { *out = decoderSample (x); }
void fill (float* out, int n, float x) noexcept { std::fill (out, out + n, x); }
void fill (uint8_t* out, int n, float x) noexcept { std::fill (out, out + n, decoderSample (x)); }
}   // namespace

int LtcFrontEnd::process (const float* in, float* out, int n, int64_t position) noexcept
{
    return run (in, out, n, position);
}

int LtcFrontEnd::process (const float* in, uint8_t* out, int n, int64_t position) noexcept
{
    return run (in, out, n, position);
}

template <typename Sample>
int LtcFrontEnd::run (const float* in, Sample* out, int n, int64_t position) noexcept
{
    if (ring.empty())
        return 0;
    int written = 0;
    positionOffset = position - sampleIndex;

    for (int done = 0; done < n;)
    {
        // Fast code is handed on as it came, a sample at a time (its level is followed
        // sample by sample); a chunk of slower code ends where the code turns fast.
        const bool passOn = halfBit < fastHalfBit;
        const int count = passOn ? 1 : std::min (chunk, n - done);
        const int64_t first = sampleIndex;
        sumChunk (in + done, count);
        const int used = sliceChunk (count);
        if (used < count)
        {
            // The rest is summed again with the next chunk.
            writePos -= (uint32_t) (count - used);
            setWindow (window);
        }

        // Output from before the first input sample is left out: the decoder starts on
        // the input's first sample, as it would on the input itself.
        const int64_t from = std::max (first, (int64_t) delay), to = first + used;
        if (passOn)
        {
            if (lastTransition >= 0.0)
                gain = (float) (0.9 / std::max (level, floorAmplitude));
            // Fast code (wind): half-bits of a few samples are sliced no better than the
            // decoder slices them itself, so it gets the input, delayed as the square
            // wave is and brought to full scale.
            for (int64_t j = from; j < to; ++j)
                if (((j - delay + positionOffset) & stepMask) == 0)
                    put (out + written++, std::clamp (ring[(uint32_t) (j - delay) & ringMask] * gain, -0.9f, 0.9f));
            // The square wave's level is kept up to date meanwhile.
            while (pendingHead != pendingTail && pending[pendingHead & 255u] < to)
            {
                outLevel = -outLevel;
                ++pendingHead;
            }
        }
        else
        {
            for (int64_t j = from; j < to;)
            {
                if (pendingHead != pendingTail && pending[pendingHead & 255u] <= j)
                {
                    outLevel = -outLevel;
                    ++pendingHead;
                    continue;
                }
                const int64_t next = pendingHead != pendingTail ? std::min (pending[pendingHead & 255u], to) : to;
                // The samples of [j, next) the decoder reads: those on its grid of input positions.
                const int64_t q = j - delay + positionOffset;
                const int onGrid = (int) (((q + (next - j) - 1) >> stepShift) - ((q - 1) >> stepShift));
                fill (out + written, onGrid, outLevel);
                written += onGrid;
                j = next;
            }
            while (pendingHead != pendingTail && pending[pendingHead & 255u] < to)
            {
                outLevel = -outLevel;
                ++pendingHead;
            }
        }
        done += used;
    }
    // The last sample written shows the input of position + n - 1 - delay.
    outputStart = ((position + n - 1 - delay) >> stepShift) - written + 1;
    return written;
}

void LtcFrontEnd::sumChunk (const float* in, int n) noexcept
{
    // Rounding in the running sum never builds up: it is summed afresh now and then.
    if (((writePos + (uint32_t) n) & 0xffff0000u) != (writePos & 0xffff0000u))
        setWindow (window);

    // The ring is written and read in at most two straight runs each (it wraps once at
    // most in a chunk), which the compiler vectorises.
    const auto size = (int) ring.size();
    const int at = (int) (writePos & ringMask);
    const int straight = std::min (n, size - at);
    std::copy (in, in + straight, ring.data() + at);
    std::copy (in + straight, in + n, ring.data());
    // The steps of the running sum, then the sum itself four at a time (the steps of a
    // four are added up apart from the carry, so the carry's chain is one add a four).
    std::array<double, chunk> steps;
    const int oldest = (int) ((writePos - (uint32_t) window) & ringMask);
    const int unwrapped = std::min (n, size - oldest);
    const float* leaving = ring.data() + oldest;
    for (int i = 0; i < unwrapped; ++i)
        steps[(size_t) i] = (double) in[i] - (double) leaving[i];
    for (int i = unwrapped; i < n; ++i)
        steps[(size_t) i] = (double) in[i] - (double) ring[(size_t) (i - unwrapped)];
    double carry = sum;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const double t0 = steps[(size_t) i], t1 = t0 + steps[(size_t) i + 1], t2 = t1 + steps[(size_t) i + 2],
                     t3 = t2 + steps[(size_t) i + 3];
        sums[(size_t) i] = carry + t0;
        sums[(size_t) i + 1] = carry + t1;
        sums[(size_t) i + 2] = carry + t2;
        sums[(size_t) i + 3] = carry = carry + t3;
    }
    for (; i < n; ++i)
        sums[(size_t) i] = carry += steps[(size_t) i];
    sum = carry;
    writePos += (uint32_t) n;
}

int LtcFrontEnd::sliceChunk (int n) noexcept
{
    int used = n;
    followLevel();
    // The slicer's state is kept in locals (the compiler keeps them in registers) and
    // handed back around the rare calls that read or change it.
    double direction = state;
    double before = previousSum * direction;   // the previous sum, times state
    int64_t index = sampleIndex, loud = lastLoud, awake = lastAwake, sinceTransition = samplesSinceTransition;
    int64_t crossing = crossingAt;
    double crossBefore = crossingBefore, crossAfter = crossingAfter, peak = cellPeak, limit = threshold;
    int64_t decay = decayAfter, quietGap = window + 2;
    const auto quietAfter = [this] {
        // A fall to quiet counts once code was loud since the last transition.
        return ! wentQuiet && lastTransition >= 0.0 ? (int64_t) lastTransition : std::numeric_limits<int64_t>::max();
    };
    int64_t quietFrom = quietAfter();
    const auto handBack = [&] {
        sampleIndex = index;
        lastLoud = loud;
        lastAwake = awake;
        samplesSinceTransition = sinceTransition;
        crossingAt = crossing;
        crossingBefore = crossBefore;
        crossingAfter = crossAfter;
        cellPeak = peak;
    };

    for (int i = 0; i < n; ++i, ++index)
    {
        // Four sums past the hysteresis on the side decided last change nothing but the
        // peak, the loudness and the count: they are taken together. (Most of a plateau
        // is; one NaN or a sum short of the hysteresis sends the four one by one.)
        while (i + 4 <= n && sinceTransition + 4 <= decay)
        {
            const double v0 = sums[(size_t) i] * direction, v1 = sums[(size_t) i + 1] * direction,
                         v2 = sums[(size_t) i + 2] * direction, v3 = sums[(size_t) i + 3] * direction;
            if (! ((v0 >= limit) & (v1 >= limit) & (v2 >= limit) & (v3 >= limit)))
                break;
            peak = std::max (peak, std::max (std::max (v0, v1), std::max (v2, v3)));
            loud = awake = index + 3;
            before = v3;
            sinceTransition += 4;
            index += 4;
            i += 4;
        }
        if (i >= n)
            break;
        const double s = sums[(size_t) i];
        const double v = s * direction;
        if (before >= 0.0 && v < 0.0)
        {
            crossing = index;
            crossBefore = before;
            crossAfter = v;
        }
        const double magnitude = std::abs (s);
        loud = magnitude >= limit ? index : loud;
        awake = magnitude >= 0.5 * limit ? index : awake;
        if (v < -limit)
        {
            lastZero = (double) (crossing - 1) + crossBefore / (crossBefore - crossAfter);
            handBack();
            // The sum of a step crosses zero half a window after it.
            const int windowBefore = window;
            transition (lastZero - 0.5 * window + 1.0, positionOffset);
            if (window != windowBefore)
                resumAfter (i, n);
            state = -state;
            direction = state;
            peak = -v;
            wentQuiet = false;
            before = -v;
            sinceTransition = samplesSinceTransition;
            followLevel();
            limit = threshold;
            decay = decayAfter;
            quietGap = window + 2;
            quietFrom = quietAfter();
            if (halfBit < fastHalfBit)
            {
                // The code turned fast: what follows is handed on as it came.
                used = i + 1;
                ++index;
                break;
            }
            continue;
        }
        before = v;
        if ((index - awake > quietGap) & (loud > quietFrom))
        {
            // The input went quiet (a dropout, the end of the code; its sum stayed near
            // zero for a window, which no plateau of code, tilted or noisy, does): the
            // decoder, reading the input itself, would take the fall for a last
            // transition, which ends the frame before it. The fall began where the sum
            // last stood past the hysteresis, less 0.7 of the window.
            wentQuiet = true;
            quietFrom = quietAfter();
            handBack();
            pushPending (nearestSample ((double) loud + 2.0 - 0.7 * window) + delay, true);
        }
        else
        {
            peak = std::max (peak, v);
            // Code that stops or fades: the level falls, so quieter code is heard again.
            if (++sinceTransition > decay)
            {
                level *= 0.9995;
                followLevel();
                limit = threshold;
            }
        }
    }
    handBack();
    previousSum = before * direction;
    return used;
}

void LtcFrontEnd::resumAfter (int i, int n) noexcept
{
    // The window changed at the chunk's sample i: the rest of the chunk is summed over the
    // new one (setWindow has already summed it at the chunk's end for the next).
    const uint32_t chunkStart = writePos - (uint32_t) n;
    for (int k = i + 1; k < n; ++k)
    {
        double total = 0.0;
        for (int j = 0; j < window; ++j)
            total += ring[(chunkStart + (uint32_t) (k - j)) & ringMask];
        sums[(size_t) k] = total;
    }
}

void LtcFrontEnd::pushPending (int64_t due, bool fall) noexcept
{
    // A transition takes effect where it is due, but not before the sample it was decided
    // at, nor before the one ahead of it in the queue.
    if (pendingTail - pendingHead < (uint32_t) pending.size())
    {
        lastPending = std::max ({ due, sampleIndex, lastPending });
        pending[pendingTail++ & 255u] = lastPending;
        edgeFalls[edgeNext & (edgeHistory - 1)] = fall ? 1 : 0;
        edges[edgeNext++ & (edgeHistory - 1)] = lastPending - delay + positionOffset;
    }
}

void LtcFrontEnd::transition (double at, int64_t offset) noexcept
{
    // Half-bits of a few samples land on the sample grid: no decision there is told
    // apart as weak.
    const bool summed = halfBit >= fastHalfBit;
    const double peak = cellPeak * perWindowSample;
    if (summed && peak < weakShare * level)
        markAmbiguous (floorSample (at) + offset);
    peaks[peakNext] = (float) peak;
    peakPositions[peakNext] = floorSample (at) + offset;
    peakNext = (peakNext + 1) % peakHistory;

    // The level and the spread of the half-bits about it, from the half-bits' peaks.
    const double deviation = peak - level;
    level += deviation / 16.0;
    spread += (deviation * deviation - spread) / 32.0;
    levelPublished.store (level, std::memory_order_relaxed);
    noisePublished.store (spread * window, std::memory_order_relaxed);

    if (lastTransition >= 0.0)
        trackPeriod (at - lastTransition, floorSample (at) + offset);
    lastTransition = at;
    samplesSinceTransition = 0;

    // The new level starts at the sample nearest `at` (noise moves `at` a little either
    // side of where clean code puts it, on a sample).
    pushPending (nearestSample (at) + delay);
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
    {
        jitter += ((interval - halfBit) * (interval - halfBit) - jitter) / 32.0;
        halfBit += (interval - halfBit) / 16.0;
    }
    else if (r > 1.6 && r < 2.4)
    {
        jitter += ((interval - 2.0 * halfBit) * (interval - 2.0 * halfBit) - jitter) / 32.0;
        halfBit += (0.5 * interval - halfBit) / 16.0;
    }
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

LtcFrontEnd::CodeReading LtcFrontEnd::readingBetween (int64_t from, int64_t to) const noexcept
{
    // Newest first: the history is written in the order the half-bits were decided, and
    // the positions move on with it (a window that changes moves a decision back by at
    // most half the longest window), so the scan ends a window's length before `from`.
    double total = 0.0, squares = 0.0;
    int count = 0;
    const int64_t stop = from - maxWindow;
    for (std::size_t k = 1; k <= peakHistory; ++k)
    {
        const std::size_t i = (peakNext + peakHistory - k) % peakHistory;
        const int64_t at = peakPositions[i];
        if (at < stop)
            break;
        if (at >= from && at <= to)
        {
            total += peaks[i];
            squares += (double) peaks[i] * peaks[i];
            ++count;
        }
    }

    CodeReading reading;
    const double mean = count > 0 ? total / count : level;
    reading.levelDb = mean > 0.0 ? 20.0 * std::log10 (mean) : -100.0;
    if (count < 8)
    {
        reading.snrDb = getSnrDb();
    }
    else
    {
        const double noise = std::sqrt (std::max (0.0, squares / count - mean * mean) * window);
        reading.snrDb = noise > 0.0 && mean > 0.0 ? std::clamp (20.0 * std::log10 (mean / noise), -20.0, 80.0) : 80.0;
    }
    return reading;
}

void LtcFrontEnd::setOutputStep (int step) noexcept
{
    stepShift = step >= 2 ? 1 : 0;
    stepMask = (1 << stepShift) - 1;
}

namespace
{
// The position libltc reports for a transition it saw at its sample `at`, the state change
// before it `count` samples earlier, while its bit period was `period`: it takes its
// phase as the period less the count (a half-bit's count doubled), on whole samples.
// `slack` widens the phase either way: the period it reports is rounded to a float, so
// a phase within that of a whole sample may have gone either way.
int64_t reportedAt (int64_t at, int64_t count, double period, double slack = 0.0) noexcept
{
    const double c = (double) count <= 0.75 * period ? 2.0 * (double) count : (double) count;
    const double x = c <= 2.0 * period ? period - c : 0.0;
    return at - (int64_t) std::ceil (x + slack);
}

int64_t ceilShift (int64_t x, int shift) noexcept
{
    return -((-x) >> shift);
}
}   // namespace

int64_t LtcFrontEnd::edgeSeenAs (int64_t reported, double period, int shift, uint32_t& which) const noexcept
{
    // The decoder saw a transition at the first sample of its grid at or after it, and
    // reports that sample moved by its phase: the transition it names is the one whose
    // report, worked out the same way from the transition before it, matches. The
    // input's position is worked out the same way on the input's own samples, with the
    // bit period a decoder reading them all would have had there, as it reports it.
    const int step = 1 << shift;
    const int64_t lowest = (reported - 3) * step;
    int64_t nearest = std::numeric_limits<int64_t>::min();
    double nearestDistance = 2.0 * step;
    for (uint32_t k = 1; k < edgeHistory && k < edgeNext; ++k)
    {
        const int64_t edge = edges[(edgeNext - k) & (edgeHistory - 1)];
        if (edge < lowest)
            break;
        const int64_t before = edges[(edgeNext - k - 1) & (edgeHistory - 1)];
        const int64_t seenAt = ceilShift (edge, shift);
        const int64_t count = seenAt - ceilShift (before, shift);
        if (reportedAt (seenAt, count, period, 1.0e-4) == reported || reportedAt (seenAt, count, period, -1.0e-4) == reported)
        {
            which = k;
            return reportedAt (edge, edge - before, inputPeriodBefore (k));
        }
        const double distance = std::abs ((double) edge - (double) (reported * step));
        if (distance < nearestDistance)
        {
            nearest = reportedAt (edge, edge - before, inputPeriodBefore (k));
            which = k;
            nearestDistance = distance;
        }
    }
    return nearest != std::numeric_limits<int64_t>::min() ? nearest : reported * step;
}

double LtcFrontEnd::inputPeriodBefore (uint32_t k) const noexcept
{
    // libltc follows the bit period from each state change's count (a half-bit's doubled),
    // three quarters the old period and a quarter the count: forty transitions before
    // the k-th newest make its period to a hundred-thousandth, from the measured one.
    double p = 2.0 * halfBit;
    const uint32_t oldest = std::min (k + 40, std::min (edgeNext, edgeHistory) - 1);
    for (uint32_t j = oldest; j > k; --j)
    {
        double c = (double) (edges[(edgeNext - j) & (edgeHistory - 1)] - edges[(edgeNext - j - 1) & (edgeHistory - 1)]);
        if (c <= 0.75 * p)
            c *= 2.0;
        if (c <= 4.0 * p)
            p = (3.0 * p + c) / 4.0;
    }
    return p;
}

int64_t LtcFrontEnd::fallEnding (int64_t end, double period) const noexcept
{
    // The transition that completed a frame the decoder reported ending at `end` (within a
    // bit period either way of the sample after it), when it was the input falling
    // quiet: the newest transition that early, and no code after it.
    const int64_t reach = (int64_t) std::ceil (period) + 1;
    for (uint32_t k = 1; k < edgeHistory && k <= edgeNext; ++k)
    {
        const uint32_t i = (edgeNext - k) & (edgeHistory - 1);
        if (edges[i] > end + 1 + reach)
            continue;
        return edgeFalls[i] != 0 && edges[i] >= end + 1 - reach ? edges[i] : std::numeric_limits<int64_t>::min();
    }
    return std::numeric_limits<int64_t>::min();
}

void LtcFrontEnd::placeFrame (int64_t& start, int64_t& end, double period, bool reverse, int step) noexcept
{
    const int shift = step >= 2 ? 1 : 0;
    // A frame the input's fall to quiet completed: libltc takes its phase there from the
    // count of the last half-bit, which the fall cut wherever it came, and so reports the
    // end up to a bit period late; it ends the sample before the fall, as a frame the
    // next one's transition completes ends the sample before that.
    const auto endAtFall = [this, reverse] (int64_t& at, double inputPeriod) {
        if (reverse)
            return;
        const int64_t fall = fallEnding (at, inputPeriod);
        if (fall != std::numeric_limits<int64_t>::min())
            at = fall - 1;
    };
    // A forward frame is placed on the transitions the decoder read it from: it starts at
    // the sample its first transition lies at and ends the sample before the next frame's.
    // libltc's own positions move from there by the count of the half-bit before, by up
    // to two samples where the bits are not a whole number of samples long; its reverse
    // positions hang on its running period, and are worked out from that.
    const auto edgeAt = [this] (uint32_t k) { return edges[(edgeNext - k) & (edgeHistory - 1)]; };
    if (shift == 0)
    {
        if (! reverse)
        {
            uint32_t endEdge = 0, startEdge = 0;
            edgeSeenAs (end + 1, period, 0, endEdge);
            const int64_t inputEnd = endEdge != 0 ? edgeAt (endEdge) - 1 : end;
            if (start == lastDecoderEnd + 1)
                start = lastInputEnd + 1;
            else
            {
                edgeSeenAs (start, period, 0, startEdge);
                if (startEdge != 0)
                    start = edgeAt (startEdge);
            }
            lastDecoderEnd = end;
            end = inputEnd;
        }
        else
        {
            lastDecoderEnd = std::numeric_limits<int64_t>::min() / 2;
        }
        endAtFall (end, period);
        lastInputEnd = end;
        return;
    }
    // libltc ends a frame the sample before the transition that completes its sync word
    // and starts the next where the last one ended (the first after a reset where it
    // saw the transition before the first bit). Reverse, it has read the next frame's
    // sync word: both move back by 16 bit periods.
    const auto back = reverse ? (int64_t) std::ceil (16.0 * period) : 0;

    const int64_t decoderEnd = end + back, decoderStart = start + back;
    uint32_t endEdge = 0;
    int64_t inputEnd = edgeSeenAs (decoderEnd + 1, period, shift, endEdge) - 1;
    if (! reverse && endEdge != 0)
        inputEnd = edgeAt (endEdge) - 1;
    endAtFall (inputEnd, 2.0 * period);
    uint32_t startEdge = 0;
    int64_t inputStart = decoderStart == lastDecoderEnd + 1 ? lastInputEnd + 1 : edgeSeenAs (decoderStart, period, shift, startEdge);
    if (! reverse && decoderStart != lastDecoderEnd + 1 && startEdge != 0)
        inputStart = edgeAt (startEdge);
    lastDecoderEnd = decoderEnd;
    lastInputEnd = inputEnd;
    // The period at the frame's last transition, as libltc subtracts it.
    const auto inputBack = reverse ? (int64_t) std::ceil (16.0 * inputPeriodBefore (endEdge)) : 0;
    start = inputStart - inputBack;
    end = inputEnd - inputBack;
}

void LtcFrontEnd::forgetPlacedFrames() noexcept
{
    lastDecoderEnd = std::numeric_limits<int64_t>::min() / 2;
}
