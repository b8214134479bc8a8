#include "LtcCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace LtcCheck
{
namespace
{
constexpr double histogramFloor = -120.0;   // dBFS
constexpr double histogramStep = 0.05;
constexpr int histogramBins = 3000;          // up to +30 dBFS
constexpr double snrFloor = -20.0, snrStep = 0.5;
constexpr int snrBins = 200;                 // up to 80 dB
constexpr size_t maxEarlyFrames = 120;       // enough to see one wrap of the frame number
constexpr int minPairsPerWindow = 5;

// Frame-by-frame speed is analysed in stretches of consecutive frames: at most this many
// (a power of two, some ten seconds of code) and at least the shorter number.
constexpr int stretchLength = 256;
constexpr int minStretchLength = 64;
// The band of wow and flutter measured. Below it: drift. Above it, a frame's length read to
// the sample carries patterns of its own (29.97 fps code at 48 kHz: 1601 or 1602 samples
// in a cycle of five frames, 6 Hz).
constexpr double wowLowestHz = 0.25, wowHighestHz = 5.0;
constexpr double pi = 3.14159265358979323846;

int64_t floorMod (int64_t a, int64_t m)
{
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

std::string formatNumber (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

std::string hex32 (uint32_t value)
{
    char text[16];
    std::snprintf (text, sizeof (text), "%08X", (unsigned) value);
    return text;
}

std::string jsonString (const std::string& s)
{
    std::string out = "\"";
    for (const char c : s)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if ((unsigned char) c < 0x20)
        {
            char esc[8];
            std::snprintf (esc, sizeof (esc), "\\u%04x", (unsigned) (unsigned char) c);
            out += esc;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string jsonNumber (double value, int decimals)
{
    return std::isfinite (value) ? formatNumber (value, decimals) : "null";
}

std::string clockText (double seconds)
{
    const auto whole = (int64_t) std::floor (seconds);
    char text[48];
    std::snprintf (text, sizeof (text), "%lld:%02d:%06.3f", (long long) (whole / 3600), (int) (whole / 60 % 60),
                   seconds - (double) (whole - whole % 60));
    return text;
}
} // namespace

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
        report.codeFps = f.time.frames >= 29 ? 30 : f.time.frames >= 24 ? 25 : 24;
    process (f);
}

void Analyser::settleRate()
{
    rateSettled = true;
    report.codeFps = maxFrameNumber >= 29 ? 30 : maxFrameNumber >= 24 ? 25 : 24;
    for (const auto& f : early)
        process (f);
    early.clear();
    early.shrink_to_fit();
}

int64_t Analyser::dayLength (bool dropFrame) const
{
    return dropFrame && report.codeFps == 30 ? 2589408 : (int64_t) 24 * 3600 * report.codeFps;
}

Timecode Analyser::labelOf (int64_t index, bool dropFrame) const
{
    const int fps = report.codeFps;
    index = floorMod (index, dayLength (dropFrame));
    if (dropFrame && fps == 30)
    {
        // Two labels skipped at every minute but each tenth.
        const int64_t perTenMinutes = 17982, perMinute = 1798;
        const int64_t tens = index / perTenMinutes, rest = index % perTenMinutes;
        index += 18 * tens + (rest > 1 ? 2 * ((rest - 2) / perMinute) : 0);
    }
    return { (int) (index / fps / 3600 % 24), (int) (index / fps / 60 % 60), (int) (index / fps % 60), (int) (index % fps),
             dropFrame };
}

int64_t Analyser::indexOf (const Frame& f) const
{
    const int fps = report.codeFps;
    const auto& t = f.time;
    const int64_t plain = ((int64_t) (t.hours * 60 + t.minutes) * 60 + t.seconds) * fps + t.frames;
    if (t.dropFrame && fps == 30)
    {
        const int64_t totalMinutes = t.hours * 60 + t.minutes;
        return plain - 2 * (totalMinutes - totalMinutes / 10);
    }
    return plain;
}

bool Analyser::validLabel (const Frame& f) const
{
    const auto& t = f.time;
    return ! (t.dropFrame && report.codeFps == 30 && t.seconds == 0 && t.frames < 2 && t.minutes % 10 != 0);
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
            const auto expected = labelOf (heldJudgement.expected, held.time.dropFrame);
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

Analyser::Judgement Analyser::judge (const Frame& f) const
{
    Judgement j;
    const auto delta = (double) (f.endSample - previous.endSample);
    const int64_t day = dayLength (f.time.dropFrame);
    const int64_t direction = f.reverse ? -1 : 1;
    j.steps = (int64_t) std::llround (delta / frameLength);
    j.expected = floorMod (indexOf (previous) + direction * j.steps, day);
    const int64_t actual = floorMod (indexOf (f), day);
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
    else if (std::llabs (off) > slack)
    {
        if (actual == floorMod (indexOf (previous), day))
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
    havePrevious = true;
    report.last = f.time.toSmpteString();
}

void Analyser::addSpeed (const Frame& f, double samplesPerFrame)
{
    const auto column = (size_t) std::clamp<int64_t> (
        totalSamples > 0 ? (int64_t) ((double) f.endSample / (double) totalSamples * report.plot.columns) : 0, 0,
        report.plot.columns - 1);
    plotLengthMin[column] = std::min (plotLengthMin[column], (float) samplesPerFrame);
    plotLengthMax[column] = std::max (plotLengthMax[column], (float) samplesPerFrame);

    stretch.push_back (samplesPerFrame);
    if ((int) stretch.size() == stretchLength)
        endSpeedStretch();
}

void Analyser::endSpeedStretch()
{
    const int n = (int) stretch.size();
    if (n < minStretchLength)
    {
        stretch.clear();
        return;
    }

    double mean = 0.0;
    for (const double u : stretch)
        mean += u;
    mean /= n;
    stretchSamples += mean * n;
    stretchFrames += n;

    // Relative speed, its straight-line drift taken off.
    std::vector<double> x ((size_t) n);
    double sumI = 0.0, sumX = 0.0, sumII = 0.0, sumIX = 0.0;
    for (int i = 0; i < n; ++i)
    {
        x[(size_t) i] = mean / stretch[(size_t) i] - 1.0;
        sumI += i, sumX += x[(size_t) i], sumII += (double) i * i, sumIX += i * x[(size_t) i];
    }
    const double slope = (n * sumIX - sumI * sumX) / (n * sumII - sumI * sumI);
    const double offset = (sumX - slope * sumI) / n;

    // Hann window, zero-padded to stretchLength; one-sided power per bin scaled so the
    // bins add up to the mean square of the speed deviation.
    double windowPower = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * i / (n - 1));
        x[(size_t) i] = (x[(size_t) i] - offset - slope * i) * w;
        windowPower += w * w;
    }
    for (int k = 0; k <= stretchLength / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const auto m = (size_t) (k * i % stretchLength);
            re += x[(size_t) i] * cosTable[m];
            im -= x[(size_t) i] * cosTable[(m + stretchLength * 3 / 4) % stretchLength];   // sin
        }
        const double sides = (k == 0 || k == stretchLength / 2) ? 1.0 : 2.0;
        speedSpectrum[(size_t) k] += sides * (re * re + im * im) / (windowPower * stretchLength);
    }
    ++stretches;
    stretch.clear();
}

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

    r.direction = reverseFrames == 0 ? "forward" : forwardFrames == 0 ? "reverse" : "mixed";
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

    r.speedPerSecond.assign (windowPairs.size(), std::numeric_limits<float>::quiet_NaN());
    double sum = 0.0;
    int counted = 0;
    r.speedMin = std::numeric_limits<double>::infinity();
    r.speedMax = -std::numeric_limits<double>::infinity();
    for (size_t w = 0; w < windowPairs.size(); ++w)
    {
        if (windowPairs[w] < minPairsPerWindow)
            continue;
        const double speed = sampleRate * windowPairs[w] / windowSamples[w] / r.labelFps;
        r.speedPerSecond[w] = (float) speed;
        sum += speed;
        ++counted;
        r.speedMin = std::min (r.speedMin, speed);
        r.speedMax = std::max (r.speedMax, speed);
    }
    if (counted == 0 && std::isfinite (r.measuredFps))
        r.speedMin = r.speedMax = sum = r.measuredFps / r.labelFps, counted = 1;
    if (counted == 0)
        r.speedMin = r.speedMax = std::numeric_limits<double>::quiet_NaN();
    r.speedMean = counted > 0 ? sum / counted : std::numeric_limits<double>::quiet_NaN();

    const double labelLength = sampleRate / r.labelFps;
    for (size_t c = 0; c < (size_t) r.plot.columns; ++c)
        if (plotLengthMax[c] > 0.0f)
        {
            r.plot.speedLow[c] = (float) (labelLength / plotLengthMax[c]);
            r.plot.speedHigh[c] = (float) (labelLength / plotLengthMin[c]);
        }

    if (stretches > 0)
    {
        // The measurement's noise (a frame's ends are read to the sample) is white: the
        // median bin of the band is its floor, taken off every bin.
        const double framesPerSecond = sampleRate * (double) stretchFrames / stretchSamples;
        const double binHz = framesPerSecond / stretchLength;
        const int lowest = std::max (1, (int) std::ceil (wowLowestHz / binHz));
        const int highest = std::min ((int) speedSpectrum.size() - 1, (int) std::floor (wowHighestHz / binHz));
        std::vector<double> band (speedSpectrum.begin() + lowest, speedSpectrum.begin() + std::max (lowest, highest + 1));
        if (! band.empty())
        {
            std::vector<double> sorted (band);
            std::nth_element (sorted.begin(), sorted.begin() + (std::ptrdiff_t) sorted.size() / 2, sorted.end());
            const double floor = sorted[sorted.size() / 2];
            double power = 0.0;
            for (const double p : band)
                power += std::max (0.0, p - floor);
            power /= stretches;
            r.wowFlutterPercent = 100.0 * 2.0 * std::sqrt (2.0 * power);

            // The strongest bin, placed between its neighbours.
            const auto peak = (size_t) (std::max_element (band.begin(), band.end()) - band.begin());
            double where = (double) peak;
            if (peak > 0 && peak + 1 < band.size())
            {
                const double a = band[peak - 1], b = band[peak], c = band[peak + 1];
                const double curve = a - 2.0 * b + c;
                if (curve < 0.0)
                    where += 0.5 * (a - c) / curve;
            }
            r.wowFlutterHz = (where + lowest) * binHz;
        }
    }
    return r;
}

//==============================================================================
std::string summaryText (const Report& r, const std::string& fileName)
{
    std::string s;
    s += fileName + ": " + formatNumber (r.durationSeconds, 3) + " s at " + formatNumber (r.sampleRate, 0) + " Hz\n";
    if (r.frames == 0)
        return s + "no timecode: no LTC frame was decoded\n";

    s += "frames:    " + std::to_string (r.frames) + ", " + r.first + " to " + r.last + ", " + r.direction + "\n";
    s += "rate:      " + r.label + " (code counts " + std::to_string (r.codeFps) + " frames"
         + (r.dropFrame ? ", drop-frame flag set" : "") + "; measured "
         + (std::isfinite (r.measuredFps) ? formatNumber (r.measuredFps, 3) : std::string ("-")) + " fps against "
         + formatNumber (r.labelFps, 3) + ")\n";
    if (std::isfinite (r.speedMean))
        s += "speed:     " + formatNumber (r.speedMean, 4) + " mean, " + formatNumber (r.speedMin, 4) + " min, "
             + formatNumber (r.speedMax, 4) + " max (one-second windows)\n";
    if (std::isfinite (r.wowFlutterPercent))
        s += "wow:       " + formatNumber (r.wowFlutterPercent, 3) + " % peak-to-peak wow and flutter, mostly at "
             + formatNumber (r.wowFlutterHz, 2) + " Hz\n";
    s += "level:     " + formatNumber (r.levelMin, 1) + " / " + formatNumber (r.levelMedian, 1) + " / "
         + formatNumber (r.levelMax, 1) + " dBFS (min / median / max)\n";
    if (std::isfinite (r.snrMedian))
        s += "noise:     " + formatNumber (r.snrMedian, 1) + " dB signal-to-noise (median)\n";
    if (r.tooQuietBy > 0.0)
        s += "too quiet: " + formatNumber (r.tooQuietBy, 1) + " dB below the " + formatNumber (Report::quietLevelDbfs, 0)
             + " dBFS that readers slicing the input as it comes need\n";
    if (r.tooNoisyBy > 0.0)
        s += "too noisy: " + formatNumber (r.tooNoisyBy, 1) + " dB short of the " + formatNumber (Report::noisySnrDb, 0)
             + " dB signal-to-noise that readers slicing the input as it comes need\n";
    if (r.userBitsValues.empty())
        s += "user bits: not read\n";
    else if (r.userBitsConstant)
        s += "user bits: constant " + r.userBitsValues.front() + "\n";
    else
        s += "user bits: " + std::to_string (r.userBitsValues.size()) + (r.userBitsTruncated ? "+" : "")
             + " different values, first " + r.userBitsValues.front() + "\n";

    s += "dropouts:  " + std::to_string (r.dropouts.size()) + "\n";
    for (const auto& d : r.dropouts)
        s += "  dropout at " + clockText (d.startSeconds) + " (" + formatNumber (d.startSeconds, 3) + " s) for "
             + formatNumber (d.durationSeconds, 3) + " s\n";
    s += "breaks:    " + std::to_string (r.breaks.size()) + "\n";
    for (const auto& b : r.breaks)
        s += "  " + b.kind + " at " + clockText (b.atSeconds) + " (" + formatNumber (b.atSeconds, 3) + " s): " + b.from
             + " -> " + b.to + "\n";
    s += "damaged:   " + std::to_string (r.damagedFrames.size()) + "\n";
    for (const auto& d : r.damagedFrames)
        s += "  damaged frame at " + clockText (d.atSeconds) + " (" + formatNumber (d.atSeconds, 3) + " s): " + d.decoded
             + ", expected " + d.expected + "\n";
    s += "suspect:   " + std::to_string (r.suspectFrames) + " (read from uncertain bits, or off the count unconfirmed)\n";
    return s;
}

std::string jsonText (const Report& r)
{
    const bool any = r.frames > 0;
    std::string s = "{";
    s += "\"sample_rate\":" + formatNumber (r.sampleRate, 0);
    s += ",\"duration_s\":" + formatNumber (r.durationSeconds, 6);
    s += ",\"frames\":" + std::to_string (r.frames);
    s += ",\"suspect_frames\":" + std::to_string (r.suspectFrames);
    s += ",\"first\":" + (any ? jsonString (r.first) : "null");
    s += ",\"last\":" + (any ? jsonString (r.last) : "null");
    s += ",\"direction\":" + jsonString (r.direction);
    s += ",\"rate\":{\"code_fps\":" + (any ? std::to_string (r.codeFps) : "null")
         + ",\"drop_frame\":" + (r.dropFrame ? "true" : "false")
         + ",\"measured_fps\":" + jsonNumber (r.measuredFps, 4)
         + ",\"label\":" + (any ? jsonString (r.label) : "null") + "}";
    s += ",\"speed\":{\"mean\":" + jsonNumber (r.speedMean, 5) + ",\"min\":" + jsonNumber (r.speedMin, 5)
         + ",\"max\":" + jsonNumber (r.speedMax, 5) + ",\"wow_flutter_pct\":" + jsonNumber (r.wowFlutterPercent, 4)
         + ",\"wow_flutter_hz\":" + jsonNumber (r.wowFlutterHz, 3) + "}";
    s += ",\"level_dbfs\":{\"min\":" + jsonNumber (r.levelMin, 2) + ",\"median\":" + jsonNumber (r.levelMedian, 2)
         + ",\"max\":" + jsonNumber (r.levelMax, 2) + "}";
    s += ",\"snr_db\":" + jsonNumber (r.snrMedian, 1) + ",\"too_quiet_db\":" + jsonNumber (r.tooQuietBy, 1)
         + ",\"too_noisy_db\":" + jsonNumber (r.tooNoisyBy, 1);
    s += ",\"dropouts\":[";
    for (size_t i = 0; i < r.dropouts.size(); ++i)
        s += std::string (i ? "," : "") + "{\"start_s\":" + formatNumber (r.dropouts[i].startSeconds, 4)
             + ",\"duration_s\":" + formatNumber (r.dropouts[i].durationSeconds, 4) + "}";
    s += "],\"breaks\":[";
    for (size_t i = 0; i < r.breaks.size(); ++i)
        s += std::string (i ? "," : "") + "{\"at_s\":" + formatNumber (r.breaks[i].atSeconds, 4)
             + ",\"from\":" + jsonString (r.breaks[i].from) + ",\"to\":" + jsonString (r.breaks[i].to)
             + ",\"kind\":" + jsonString (r.breaks[i].kind) + "}";
    s += "],\"damaged_frames\":[";
    for (size_t i = 0; i < r.damagedFrames.size(); ++i)
        s += std::string (i ? "," : "") + "{\"at_s\":" + formatNumber (r.damagedFrames[i].atSeconds, 4)
             + ",\"decoded\":" + jsonString (r.damagedFrames[i].decoded)
             + ",\"expected\":" + jsonString (r.damagedFrames[i].expected) + "}";
    s += "],\"user_bits\":{\"constant\":"
         + std::string (r.userBitsValues.empty() ? "null" : r.userBitsConstant ? "true" : "false") + ",\"values\":[";
    for (size_t i = 0; i < r.userBitsValues.size(); ++i)
        s += std::string (i ? "," : "") + jsonString (r.userBitsValues[i]);
    s += "]}}\n";
    return s;
}
} // namespace LtcCheck
