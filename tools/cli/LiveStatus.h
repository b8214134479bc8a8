#pragma once

// What `tachyframe-cli live` shows about the running converter: a snapshot read from
// the processor and the MTC outputs on the message thread, the status line rewritten
// in place on a terminal, and the one line per state change written for logs.

#include "PluginProcessor.h"

#include <cstdint>
#include <string>

namespace TachyframeCli
{
struct LiveSnapshot
{
    PluginProjectAudioProcessor::DisplayTime time;
    int detectedFps = 0;   // 0: no rate detected yet
    int mtcRateCode = 0;
    double level = PluginProjectAudioProcessor::noSignalLevel;
    PluginProjectAudioProcessor::MtcState state = PluginProjectAudioProcessor::MtcState::noCode;
    int64_t late = 0;      // MTC messages that left after their time
    int64_t dropped = 0;   // MTC messages lost

    static LiveSnapshot read (const PluginProjectAudioProcessor&, int64_t late, int64_t dropped);
};

// "locked", "freewheel", "no code".
const char* describeState (PluginProjectAudioProcessor::MtcState);

// "25 fps", "29.97 df", "-- fps" before a rate is detected.
std::string describeRate (int detectedFps, int mtcRateCode);

// 01:00:12:05  25 fps  -6.1 dBFS  locked     MTC late 0 dropped 0
std::string formatStatusLine (const LiveSnapshot&);

// The line a log gets when the state changes: the state first, then the status.
std::string formatStateChange (const LiveSnapshot&);
}   // namespace TachyframeCli
