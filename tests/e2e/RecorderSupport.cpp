/*
 * Keeps the bookkeeping that recorders need to place captured samples on JACK's frame clock, along
 * with timecode label arithmetic, small statistics and option parsing. Within a Track, each
 * process callback stamps the cycle's time and then adds its length; once recording has ended,
 * late cycles are put back before samples are mapped to frame times or holes are listed. Spans of
 * lost frames can then be tested against a stretch of the clock. Label numbering and its inverse
 * share the Rate that parsing fills in.
 */
#include "RecorderSupport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace e2e
{
void Track::stamp (jack_client_t* client) noexcept
{
    const uint32_t raw = jack_last_frame_time (client);
    // Unsigned subtraction carries the count across the 32-bit wrap: from 4294967290 to 6 is 12
    // frames.
    unwrapped = unwrapped < 0 ? raw : unwrapped + (int64_t) (uint32_t) (raw - lastRaw);
    lastRaw = raw;
}

bool Track::add (uint32_t length) noexcept
{
    if (full())
        return false;
    // Uses the time left by stamp(), which must therefore run first in the same callback.
    cycles[numCycles++] = { numSamples, unwrapped, length };
    numSamples += length;
    return true;
}

int Track::placeLateCycles()
{
    int moved = 0;
    // Runs from the last cycle back, so a cycle just moved can push the one before it. With
    // 256-frame cycles read at 0, 512, 512, the middle one goes to 256 and the first stays.
    for (size_t i = numCycles; i-- > 1;)
        if (cycles[i - 1].frameTime + (int64_t) cycles[i - 1].length > cycles[i].frameTime)
        {
            cycles[i - 1].frameTime = cycles[i].frameTime - (int64_t) cycles[i - 1].length;
            ++moved;
        }
    return moved;
}

int64_t Track::frameTimeOf (int64_t sampleIndex) const
{
    const auto end = cycles.begin() + (std::ptrdiff_t) numCycles;
    // Finds the first cycle starting after the sample; the one before it holds the sample. Indices
    // outside the recording are extrapolated from the first or last cycle.
    auto it = std::upper_bound (cycles.begin(), end, sampleIndex,
                                [] (int64_t s, const CycleRecord& c) { return s < c.firstSampleIndex; });
    if (it == cycles.begin())
        return cycles.front().frameTime + sampleIndex;
    --it;
    return it->frameTime + (sampleIndex - it->firstSampleIndex);
}

std::vector<Span> Track::holes() const
{
    std::vector<Span> out;
    // Expects placeLateCycles() to have run, since an overlap would give a span that ends before
    // it starts. Cycles of 256 at 0 and 512 give the hole 256 to 511.
    for (size_t i = 1; i < numCycles; ++i)
    {
        const int64_t end = cycles[i - 1].frameTime + (int64_t) cycles[i - 1].length;
        if (cycles[i].frameTime != end)
            out.push_back ({ end, cycles[i].frameTime - 1 });
    }
    return out;
}

bool LostCycles::touches (int64_t from, int64_t to) const
{
    return std::any_of (spans.begin(), spans.end(), [&] (const Span& s) { return from <= s.to && to >= s.from; });
}

int64_t LostCycles::framesIn (int64_t from, int64_t to) const
{
    int64_t frames = 0;
    // The span's end is inclusive and the query's is not, hence the + 1: span 256 to 511 asked
    // over [300, 600) gives 512 - 300 = 212.
    for (const auto& s : spans)
        frames += std::max<int64_t> (0, std::min (to, s.to + 1) - std::max (from, s.from));
    return frames;
}

bool parseRate (const std::string& text, Rate& rate)
{
    if (text == "24")
        rate = { 24.0, 24, false, 0 };
    else if (text == "25")
        rate = { 25.0, 25, false, 1 };
    else if (text == "29.97" || text == "30df")
        rate = { 30000.0 / 1001.0, 30, true, 2 };
    else if (text == "30")
        rate = { 30.0, 30, false, 3 };
    else
        return false;
    return true;
}

int64_t frameNumber (const Rate& rate, int h, int m, int s, int f)
{
    const int64_t totalMinutes = h * 60 + m;
    int64_t n = ((totalMinutes * 60) + s) * rate.nominal + f;
    // Labels 00 and 01 are skipped in every minute not divisible by ten, so 00:01:00:02 is 1802 -
    // 2 = 1800.
    if (rate.drop)
        n -= 2 * (totalMinutes - totalMinutes / 10);
    return n;
}

std::string labelText (const Rate& rate, int64_t n)
{
    if (rate.drop)
    {
        // Back from the drop-frame count: ten minutes hold 17982 frames, each minute
        // but the tenth 1798.
        const int64_t tens = n / 17982, rest = n % 17982;
        // Puts the skipped labels back, 18 per ten minutes. The opening minute has 1800 frames,
        // two more than the others, hence rest - 2: 1799 stays 00:00:59:29, 1800 becomes
        // 00:01:00:02.
        n += 18 * tens + (rest > 1 ? 2 * ((rest - 2) / 1798) : 0);
    }
    char text[64];
    std::snprintf (text, sizeof text, "%02lld:%02lld:%02lld:%02lld", (long long) (n / rate.nominal / 3600),
                   (long long) (n / rate.nominal / 60 % 60), (long long) (n / rate.nominal % 60), (long long) (n % rate.nominal));
    return text;
}

double median (std::vector<int64_t> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? (double) v[m] : 0.5 * (double) (v[m - 1] + v[m]);
}

double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    // Nearest rank, without interpolation; p is a fraction above 0. Ten values at 0.99 give rank
    // 10, index 9.
    return v[std::min (v.size() - 1, (size_t) std::ceil (p * (double) v.size()) - 1)];
}
CommandLine& CommandLine::on (const std::string& name, Setter set)
{
    setters.emplace_back (name, std::move (set));
    return *this;
}

CommandLine& CommandLine::text (const std::string& name, std::string& to)
{
    // Setters hold a reference, so the target must outlive read().
    return on (name, [&to] (const std::string& v) {
        to = v;
        return true;
    });
}

CommandLine& CommandLine::number (const std::string& name, double& to)
{
    return on (name, [&to] (const std::string& v) {
        char* end = nullptr;
        to = std::strtod (v.c_str(), &end);
        return ! v.empty() && *end == '\0';
    });
}

CommandLine& CommandLine::count (const std::string& name, int64_t& to)
{
    return on (name, [&to] (const std::string& v) {
        char* end = nullptr;
        to = std::strtoll (v.c_str(), &end, 10);
        return ! v.empty() && *end == '\0';
    });
}

CommandLine& CommandLine::count (const std::string& name, int& to)
{
    return on (name, [&to] (const std::string& v) {
        int64_t n = 0;
        char* end = nullptr;
        n = std::strtoll (v.c_str(), &end, 10);
        to = (int) n;
        // Comparing after narrowing refuses values an int cannot hold, though the target has been
        // overwritten by then.
        return ! v.empty() && *end == '\0' && n == (int64_t) to;
    });
}

std::string CommandLine::read (int argc, char** argv) const
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        const auto setter = std::find_if (setters.begin(), setters.end(), [&name] (const auto& s) { return s.first == name; });
        if (setter == setters.end())
            return "unknown option " + name;
        if (i + 1 >= argc)
            return "missing value after " + name;
        // The next argument is taken as the value even if it starts with a dash, so negative
        // numbers work. Options read before a problem keep their new values.
        const std::string value = argv[++i];
        if (! setter->second (value))
            return "bad value for " + name + ": " + value;
    }
    return {};
}
}   // namespace e2e
