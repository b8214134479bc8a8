#include "LtcCheck.h"
#include "LtcCheckDetail.h"

#include "MtcTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The analyser's frame-by-frame path and its report: levels and the rate. How a
// frame stands against the count is in LtcCheckContinuity.cpp, the speed analysis in
// LtcCheckSpeed.cpp, the printed forms in LtcCheckOutput.cpp.

namespace LtcCheck
{
using namespace detail;

Analyser::Analyser (double rate, int64_t total, int plotColumns)
    : sampleRate (rate), totalSamples (std::max<int64_t> (0, total))
{
    report.sampleRate = rate;
    report.durationSeconds = (double) totalSamples / rate;
    report.direction = "none";

    const auto seconds = (size_t) (totalSamples / (int64_t) std::max (1.0, rate)) + 1;
    windowPairs.assign (seconds, 0);
    windowSamples.assign (seconds, 0.0);
    levelHistogram.assign (histogramBins, 0);
    snrHistogram.assign (snrBins, 0);

    auto& p = report.plot;
    p.columns = std::max (1, plotColumns);
    p.secondsPerColumn = std::max (report.durationSeconds, 1e-9) / p.columns;
    p.framesIn.assign ((size_t) p.columns, 0);
    p.levelMin.assign ((size_t) p.columns, 0.0f);
    p.levelMax.assign ((size_t) p.columns, 0.0f);
    p.firstTimecode.assign ((size_t) p.columns, {});
    plotLengthMin.assign ((size_t) p.columns, std::numeric_limits<float>::infinity());
    plotLengthMax.assign ((size_t) p.columns, 0.0f);
    early.reserve (maxEarlyFrames);
    stretch.reserve (stretchLength);
    speedSpectrum.assign (stretchLength / 2 + 1, 0.0);
    cosTable.resize (stretchLength);
    for (int m = 0; m < stretchLength; ++m)
        cosTable[(size_t) m] = std::cos (2.0 * pi * m / stretchLength);
}

void Analyser::add (const Frame& f)
{
    // A frame the reader marked is counted. One read from bits it was unsure of says
    // nothing of the code; one off the count is judged as any other (a damaged frame).
    if (f.suspect)
        ++report.suspectFrames;
    if (f.unsureBits)
        return;
    maxFrameNumber = std::max (maxFrameNumber, f.time.frames);

    if (! rateSettled)
    {
        early.push_back (f);
        // A wrap of the frame number, in either direction, shows the code's frame count.
        const auto n = early.size();
        const bool wrapped = n >= 2
                             && ((early[n - 2].time.frames >= 23 && early[n - 1].time.frames == 0)
                                 || (early[n - 2].time.frames == 0 && early[n - 1].time.frames >= 23));
        if (wrapped || n >= maxEarlyFrames)
            settleRate();
        return;
    }

    // A frame number beyond the count means the code is faster than it looked at first.
    if (f.time.frames >= report.codeFps)
        report.codeFps = f.time.frames >= 29 ? 30 : f.time.frames >= 24 ? 25
                                                                        : 24;
    process (f);
}

void Analyser::settleRate()
{
    rateSettled = true;
    report.codeFps = maxFrameNumber >= 29 ? 30 : maxFrameNumber >= 24 ? 25
                                                                      : 24;
    for (const auto& f : early)
        process (f);
    early.clear();
    early.shrink_to_fit();
}

void Analyser::process (const Frame& reported)
{
    Frame f = reported;
    if (frameLength > 0.0 && f.startSample && (double) (f.endSample - *f.startSample) > 1.5 * frameLength)
        f.endSample = *f.startSample + (int64_t) std::llround (frameLength) - 1;

    ++report.frames;
    (f.reverse ? reverseFrames : forwardFrames) += 1;
    if (f.time.dropFrame)
        ++dropFrames;

    if (report.first.empty())
        report.first = f.time.toSmpteString();

    // Level: exact extremes, the median from a fine histogram.
    const double level = std::isfinite (f.level) ? f.level : histogramFloor;
    if (report.frames == 1)
        levelMin = levelMax = level;
    levelMin = std::min (levelMin, level);
    levelMax = std::max (levelMax, level);
    const int bin = std::clamp ((int) std::floor ((level - histogramFloor) / histogramStep), 0, histogramBins - 1);
    ++levelHistogram[(size_t) bin];
    if (f.snrDb && std::isfinite (*f.snrDb))
    {
        ++snrHistogram[(size_t) std::clamp ((int) std::floor ((*f.snrDb - snrFloor) / snrStep), 0, snrBins - 1)];
        ++snrFrames;
    }

    addToPlot (f);

    const double nominalLength = sampleRate / report.codeFps;
    if (frameLength <= 0.0)
        frameLength = nominalLength;

    // Every frame lost counts, in line or not: time without a frame since the last one.
    if (lastEnd >= 0)
    {
        const auto gap = (double) (f.endSample - lastEnd);
        if (gap >= 1.5 * frameLength)
            report.dropouts.push_back ({ (double) (lastEnd + 1) / sampleRate, (gap - frameLength) / sampleRate });
    }
    lastEnd = f.endSample;

    if (! havePrevious)
    {
        accept (f, {});
        return;
    }

    if (suspect)
    {
        const auto held = *suspect;
        const auto heldJudgement = *suspectJudgement;
        suspect.reset();
        suspectJudgement.reset();

        const auto now = judge (f);
        if (now.kind.empty())
        {
            // The code carries on as if the held frame were not there.
            auto expected = FrameCount::timecodeOf (heldJudgement.expected, report.codeFps, countsDropFrame (held));
            expected.dropFrame = held.time.dropFrame;
            report.damagedFrames.push_back ({ std::max (0.0, (double) held.endSample + 1.0 - frameLength) / sampleRate,
                                              held.time.toSmpteString(), expected.toSmpteString() });
            endSpeedStretch();
            accept (f, now);
            return;
        }
        addBreak (held, heldJudgement);
        accept (held, heldJudgement);
    }

    const auto judgement = judge (f);
    if (judgement.kind.empty())
        accept (f, judgement);
    else
    {
        suspect = f;
        suspectJudgement = judgement;
    }
}

// The first frame in a column sets both levels, so the zeros from the constructor do not enter the
// range.
void Analyser::addToPlot (const Frame& f)
{
    auto& p = report.plot;
    const auto column = (size_t) std::clamp<int64_t> (
        totalSamples > 0 ? (int64_t) ((double) f.endSample / (double) totalSamples * p.columns) : 0, 0, p.columns - 1);
    const auto level = (float) f.level;
    if (p.framesIn[column]++ == 0)
    {
        p.levelMin[column] = p.levelMax[column] = level;
        p.firstTimecode[column] = f.time.toSmpteString();
    }
    p.levelMin[column] = std::min (p.levelMin[column], level);
    p.levelMax[column] = std::max (p.levelMax[column], level);
}

Report Analyser::finish()
{
    if (! rateSettled && ! early.empty())
        settleRate();
    if (suspect)
    {
        // Nothing after it to tell damage from a break: a break.
        addBreak (*suspect, *suspectJudgement);
        accept (*suspect, *suspectJudgement);
        suspect.reset();
    }
    endSpeedStretch();

    Report r = report;
    r.wowFlutterPercent = r.wowFlutterHz = std::numeric_limits<double>::quiet_NaN();
    r.plot.speedLow.assign ((size_t) r.plot.columns, std::numeric_limits<float>::quiet_NaN());
    r.plot.speedHigh = r.plot.speedLow;
    if (r.frames == 0)
    {
        r.levelMin = r.levelMedian = r.levelMax = std::numeric_limits<double>::quiet_NaN();
        r.speedMean = r.speedMin = r.speedMax = std::numeric_limits<double>::quiet_NaN();
        r.measuredFps = std::numeric_limits<double>::quiet_NaN();
        r.speedPerSecond.assign (windowPairs.size(), std::numeric_limits<float>::quiet_NaN());
        return r;
    }

    r.direction = reverseFrames == 0 ? "forward" : forwardFrames == 0 ? "reverse"
                                                                      : "mixed";
    // The flag is a property of the code; a stray flagged frame does not make it drop-frame.
    r.dropFrame = dropFrames * 2 > r.frames;

    r.levelMin = levelMin;
    r.levelMax = levelMax;
    {
        const auto half = (uint64_t) (r.frames - 1) / 2;
        uint64_t seen = 0;
        for (int i = 0; i < histogramBins; ++i)
        {
            seen += levelHistogram[(size_t) i];
            if (seen > half)
            {
                r.levelMedian = std::clamp (histogramFloor + (i + 0.5) * histogramStep, levelMin, levelMax);
                break;
            }
        }
    }

    r.snrMedian = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0, seen = 0; i < snrBins && snrFrames > 0; ++i)
        if ((seen += (int) snrHistogram[(size_t) i]) > (snrFrames - 1) / 2)
        {
            r.snrMedian = snrFloor + (i + 0.5) * snrStep;
            break;
        }
    r.tooQuietBy = std::max (0.0, Report::quietLevelDbfs - r.levelMedian);
    r.tooNoisyBy = std::isfinite (r.snrMedian) ? std::max (0.0, Report::noisySnrDb - r.snrMedian) : 0.0;

    // The frame count cannot tell 24 from 23.976 or 30 from 29.97; the sample clock can.
    r.measuredFps = adjacentPairs > 0 ? sampleRate * (double) adjacentPairs / adjacentSamples
                                      : std::numeric_limits<double>::quiet_NaN();
    const double nominal = r.codeFps;
    const double pulledDown = nominal * 1000.0 / 1001.0;
    const bool slow = r.codeFps != 25 && std::isfinite (r.measuredFps)
                      && std::abs (r.measuredFps - pulledDown) < std::abs (r.measuredFps - nominal);
    r.labelFps = slow ? pulledDown : nominal;
    r.label = slow ? (r.codeFps == 24 ? "23.976" : "29.97") : std::to_string (r.codeFps);
    if (r.dropFrame)
        r.label += " drop-frame";

    finishSpeed (r);
    return r;
}

}   // namespace LtcCheck
