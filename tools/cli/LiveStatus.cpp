/*
 * Takes the converter's current values into a plain struct and turns them into text. read()
 * gathers them one by one, so the values in one snapshot may stem from slightly different moments;
 * the formatting functions work on the copy alone. formatStateChange() puts the state in front of
 * the same line formatStatusLine() makes.
 */
#include "LiveStatus.h"

#include <cstdio>

namespace TachyframeCli
{
LiveSnapshot LiveSnapshot::read (const PluginProjectAudioProcessor& p, int64_t late, int64_t dropped)
{
    LiveSnapshot s;
    s.time = p.getDisplayTime();
    s.detectedFps = p.detectedFps.load (std::memory_order_relaxed);
    s.mtcRateCode = p.mtcRateCode.load (std::memory_order_relaxed);
    s.level = p.getLastFrameLevel();
    s.state = p.getMtcState();
    s.late = late;
    s.dropped = dropped;
    return s;
}

const char* describeState (PluginProjectAudioProcessor::MtcState state)
{
    switch (state)
    {
        case PluginProjectAudioProcessor::MtcState::locked:
            return "locked";
        case PluginProjectAudioProcessor::MtcState::freewheel:
            return "freewheel";
        case PluginProjectAudioProcessor::MtcState::noCode:
            break;
    }
    return "no code";
}

std::string describeRate (int detectedFps, int mtcRateCode)
{
    // Rate code 2 wins over the detected count, so code with detectedFps 30 shows as "29.97 df"
    // and not "30 fps".
    if (mtcRateCode == 2)
        return "29.97 df";
    if (detectedFps <= 0)
        return "-- fps";
    return std::to_string (detectedFps) + " fps";
}

std::string formatStatusLine (const LiveSnapshot& s)
{
    // The level of the last frame; below the meter's floor there is no signal to speak of.
    char level[24];
    // Both forms are ten characters wide for usual levels, so the columns after them stay put.
    if (s.level > PluginProjectAudioProcessor::noSignalLevel)
        std::snprintf (level, sizeof (level), "%5.1f dBFS", s.level);
    else
        std::snprintf (level, sizeof (level), "  --- dBFS");

    char line[160];
    std::snprintf (line, sizeof (line), "%s  %-8s  %s  %-9s  MTC late %lld dropped %lld",
                   s.time.toString().c_str(), describeRate (s.detectedFps, s.mtcRateCode).c_str(), level,
                   describeState (s.state), (long long) s.late, (long long) s.dropped);
    return line;
}

std::string formatStateChange (const LiveSnapshot& s)
{
    return std::string (describeState (s.state)) + ": " + formatStatusLine (s);
}
}   // namespace TachyframeCli
