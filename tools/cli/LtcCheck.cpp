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
constexpr size_t maxEarlyFrames = 120;       // enough to see one wrap of the frame number
constexpr int minPairsPerWindow = 5;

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

    auto& p = report.plot;
    p.columns = std::max (1, plotColumns);
    p.secondsPerColumn = std::max (report.durationSeconds, 1e-9) / p.columns;
    p.framesIn.assign ((size_t) p.columns, 0);
    p.levelMin.assign ((size_t) p.columns, 0.0f);
    p.levelMax.assign ((size_t) p.columns, 0.0f);
    p.firstTimecode.assign ((size_t) p.columns, {});
    early.reserve (maxEarlyFrames);
}

void Analyser::add (const Frame& f)
{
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

    const auto text = f.time.toSmpteString();
    if (report.first.empty())
        report.first = text;

    // Level: exact extremes, the median from a fine histogram.
    const double level = std::isfinite (f.level) ? f.level : histogramFloor;
    if (report.frames == 1)
        levelMin = levelMax = level;
    levelMin = std::min (levelMin, level);
    levelMax = std::max (levelMax, level);
    const int bin = std::clamp ((int) std::floor ((level - histogramFloor) / histogramStep), 0, histogramBins - 1);
    ++levelHistogram[(size_t) bin];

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

    addToPlot (f);

    const double nominalLength = sampleRate / report.codeFps;
    if (frameLength <= 0.0)
        frameLength = nominalLength;

    if (havePrevious)
    {
        const auto delta = (double) (f.endSample - previous.endSample);
        const int64_t day = f.time.dropFrame && report.codeFps == 30 ? 2589408 : (int64_t) 24 * 3600 * report.codeFps;
        const int64_t direction = f.reverse ? -1 : 1;
        const auto steps = (int64_t) std::llround (delta / frameLength);
        const int64_t expected = floorMod (indexOf (previous) + direction * steps, day);
        const int64_t actual = floorMod (indexOf (f), day);
        int64_t off = floorMod (actual - expected, day);
        if (off > day / 2)
            off -= day;
        off *= direction;   // > 0: further along the code than the elapsed time explains

        // Long gaps are measured with the local frame length, which may be a little off;
        // where the tape changes direction, a frame or two may be read twice or missed.
        int64_t slack = steps > 3 ? 1 + steps / 100 : 0;
        if (f.reverse != previous.reverse)
            slack = std::max<int64_t> (slack, 2 + steps);

        const double missing = delta - frameLength;
        if (missing >= 1.9 * frameLength)
            report.dropouts.push_back ({ (double) (previous.endSample + 1) / sampleRate, missing / sampleRate });

        std::string kind;
        if (! validLabel (f))
            kind = "drop-frame numbering";
        else if (std::llabs (off) > slack)
        {
            if (actual == floorMod (indexOf (previous), day))
                kind = "repeat";
            else
                kind = off > 0 ? "jump" : "backward";
        }

        if (! kind.empty())
        {
            const double start = std::max (0.0, (double) f.endSample + 1.0 - frameLength);
            report.breaks.push_back ({ start / sampleRate,
                                       previous.time.toSmpteString(),
                                       text, kind });
        }
        else if (steps == 1 && off == 0 && delta > 0.3 * nominalLength && delta < 3.0 * nominalLength)
        {
            // One frame on in time and in code: a clean measure of the frame period.
            ++adjacentPairs;
            adjacentSamples += delta;
            const auto window = std::min ((size_t) (f.endSample / (int64_t) std::max (1.0, sampleRate)), windowPairs.size() - 1);
            ++windowPairs[window];
            windowSamples[window] += delta;
            frameLength += (delta - frameLength) * 0.05;
        }
    }

    previous = f;
    havePrevious = true;
    report.last = text;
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

    Report r = report;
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
    s += "level:     " + formatNumber (r.levelMin, 1) + " / " + formatNumber (r.levelMedian, 1) + " / "
         + formatNumber (r.levelMax, 1) + " dBFS (min / median / max)\n";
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
    return s;
}

std::string jsonText (const Report& r)
{
    const bool any = r.frames > 0;
    std::string s = "{";
    s += "\"sample_rate\":" + formatNumber (r.sampleRate, 0);
    s += ",\"duration_s\":" + formatNumber (r.durationSeconds, 6);
    s += ",\"frames\":" + std::to_string (r.frames);
    s += ",\"first\":" + (any ? jsonString (r.first) : "null");
    s += ",\"last\":" + (any ? jsonString (r.last) : "null");
    s += ",\"direction\":" + jsonString (r.direction);
    s += ",\"rate\":{\"code_fps\":" + (any ? std::to_string (r.codeFps) : "null")
         + ",\"drop_frame\":" + (r.dropFrame ? "true" : "false")
         + ",\"measured_fps\":" + jsonNumber (r.measuredFps, 4)
         + ",\"label\":" + (any ? jsonString (r.label) : "null") + "}";
    s += ",\"speed\":{\"mean\":" + jsonNumber (r.speedMean, 5) + ",\"min\":" + jsonNumber (r.speedMin, 5)
         + ",\"max\":" + jsonNumber (r.speedMax, 5) + "}";
    s += ",\"level_dbfs\":{\"min\":" + jsonNumber (r.levelMin, 2) + ",\"median\":" + jsonNumber (r.levelMedian, 2)
         + ",\"max\":" + jsonNumber (r.levelMax, 2) + "}";
    s += ",\"dropouts\":[";
    for (size_t i = 0; i < r.dropouts.size(); ++i)
        s += std::string (i ? "," : "") + "{\"start_s\":" + formatNumber (r.dropouts[i].startSeconds, 4)
             + ",\"duration_s\":" + formatNumber (r.dropouts[i].durationSeconds, 4) + "}";
    s += "],\"breaks\":[";
    for (size_t i = 0; i < r.breaks.size(); ++i)
        s += std::string (i ? "," : "") + "{\"at_s\":" + formatNumber (r.breaks[i].atSeconds, 4)
             + ",\"from\":" + jsonString (r.breaks[i].from) + ",\"to\":" + jsonString (r.breaks[i].to)
             + ",\"kind\":" + jsonString (r.breaks[i].kind) + "}";
    s += "],\"user_bits\":{\"constant\":"
         + std::string (r.userBitsValues.empty() ? "null" : r.userBitsConstant ? "true" : "false") + ",\"values\":[";
    for (size_t i = 0; i < r.userBitsValues.size(); ++i)
        s += std::string (i ? "," : "") + jsonString (r.userBitsValues[i]);
    s += "]}}\n";
    return s;
}
} // namespace LtcCheck
