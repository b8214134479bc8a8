#include "LtcCheck.h"
#include "LtcCheckDetail.h"

#include "MtcTimeline.h"

#include <algorithm>
#include <cstdlib>

// How a decoded frame stands against the count of the frames in line before it.

namespace LtcCheck
{
using namespace detail;

bool Analyser::countsDropFrame (const Frame& f) const
{
    return f.time.dropFrame && report.codeFps == 30;
}

bool Analyser::validLabel (const Frame& f) const
{
    const auto& t = f.time;
    return ! (countsDropFrame (f) && t.seconds == 0 && t.frames < 2 && t.minutes % 10 != 0);
}

int64_t Analyser::indexOf (const Frame& f) const
{
    // A label that drop-frame numbering skips counts as one of the two frames before the
    // minute's first (it is judged a break of the numbering anyway).
    if (! validLabel (f))
    {
        auto t = f.time;
        const int skipped = 2 - t.frames;
        t.frames = 2;
        const auto first = FrameCount::labelOf (t, report.codeFps, true);
        return first < 0 ? first : first - skipped;
    }
    return FrameCount::labelOf (f.time, report.codeFps, countsDropFrame (f));
}

Analyser::Judgement Analyser::judge (const Frame& f) const
{
    Judgement j;
    const auto delta = (double) (f.endSample - previous.endSample);
    const int64_t day = FrameCount::framesPerDay (report.codeFps, countsDropFrame (f));
    const int64_t direction = f.reverse ? -1 : 1;
    j.steps = (int64_t) std::llround (delta / frameLength);
    j.expected = floorMod (previousIndex + direction * j.steps, day);
    const int64_t index = indexOf (f);
    const int64_t actual = floorMod (index, day);
    int64_t off = floorMod (actual - j.expected, day);
    if (off > day / 2)
        off -= day;
    off *= direction;   // > 0: further along the code than the elapsed time explains

    // Long gaps are measured with the local frame length, which may be a little off;
    // where the tape changes direction, a frame or two may be read twice or missed.
    int64_t slack = j.steps > 3 ? 1 + j.steps / 100 : 0;
    if (f.reverse != previous.reverse)
        slack = std::max<int64_t> (slack, 2 + j.steps);

    if (! validLabel (f))
        j.kind = "drop-frame numbering";
    else if (index < 0)
        j.kind = "jump";   // a time no code has (minute 61, frame 35): damage or a break
    else if (std::llabs (off) > slack)
    {
        if (actual == floorMod (previousIndex, day))
            j.kind = "repeat";
        else
            j.kind = off > 0 ? "jump" : "backward";
    }
    j.off = off;
    return j;
}

void Analyser::addBreak (const Frame& f, const Judgement& j)
{
    const double start = std::max (0.0, (double) f.endSample + 1.0 - frameLength);
    report.breaks.push_back ({ start / sampleRate, previous.time.toSmpteString(), f.time.toSmpteString(), j.kind });
    endSpeedStretch();
}

void Analyser::accept (const Frame& f, const Judgement& j)
{
    if (f.userBits)
    {
        if (! firstUserBits)
            firstUserBits = f.userBits;
        else if (*f.userBits != *firstUserBits)
            report.userBitsConstant = false;
        const auto value = hex32 (*f.userBits);
        auto& values = report.userBitsValues;
        if (std::find (values.begin(), values.end(), value) == values.end())
        {
            if (values.size() < maxUserBitValues)
                values.push_back (value);
            else
                report.userBitsTruncated = true;
        }
    }

    if (havePrevious)
    {
        const auto delta = (double) (f.endSample - previous.endSample);
        const double nominalLength = sampleRate / report.codeFps;
        if (j.kind.empty() && j.off == 0 && j.steps == 1 && delta > 0.3 * nominalLength && delta < 3.0 * nominalLength)
        {
            // One frame on in time and in code: a clean measure of the frame period.
            ++adjacentPairs;
            adjacentSamples += delta;
            const auto window = std::min ((size_t) (f.endSample / (int64_t) std::max (1.0, sampleRate)), windowPairs.size() - 1);
            ++windowPairs[window];
            windowSamples[window] += delta;
            frameLength += (delta - frameLength) * 0.05;
            addSpeed (f, delta);
        }
        else
            endSpeedStretch();
    }

    previous = f;
    const int64_t index = indexOf (f);
    previousIndex = index >= 0 || ! havePrevious ? std::max<int64_t> (0, index) : j.expected;
    havePrevious = true;
    report.last = f.time.toSmpteString();
}

}   // namespace LtcCheck
