#pragma once

// Plays a simulated session (SessionPlan) through the processor, exactly as the
// standalone holder and `tachyframe-cli live` drive it: device blocks on the device's
// clock, the input the device lost moving the processor's sample clock on (through
// the holder's own DeviceClockTracker), the MIDI Time Code delay set from the input
// latency and the block, the jam delay from both latencies.
//
// It keeps the truth of the session and what left the processor, all on the world's
// clock (seconds of the session):
//  - every frame of code as it begins at the input connector, in the direction of play;
//  - every MIDI Time Code message as a receiver gets it: made in a block, it leaves one
//    block after the callback that made it, so a message at position p of the block
//    that begins at device sample k arrives at k + p + input latency + 2 blocks;
//  - the generator's output, decoded as it leaves the output connector;
//  - the front panel's reading a few times a second;
//  - every allocation and lock on the audio thread inside processBlock.

#include "SessionPlan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim
{
// A frame of code beginning at the input connector.
struct TruthFrame
{
    double t = 0.0;   // world time its first sample (in the direction of play) arrives
    int reel = 0;
    int index = 0;       // the frame's number on its reel
    int64_t label = 0;   // frame count in the day at the reel's label rate
    Timecode time;
    int dir = 1;
    double speed = 1.0;    // the machine's speed as it began (tape seconds per second)
    double level = 0.0;    // dBFS peak at the input
    bool intact = true;    // recorded whole and undamaged, audible, and at a readable speed
    bool audible = true;   // on the tape (no dropout, above the reader's floor) and moving
    bool steady = false;   // played at 0.9..1.1 of its speed, away from ramps, at a constant
                           // speed but for wow and flutter
    bool smooth = false;   // steady, and without wow or flutter
};

// Something happened that the outputs may react to.
struct WorldEvent
{
    enum class Kind
    {
        reelStart,   // code of a (new) reel begins
        locate,      // the machine cued elsewhere
        splice,      // the code jumps on the tape
        windStart,
        windEnd,
        stop,       // the machine runs down
        start,      // the machine runs up
        dropout,    // no code on the tape for a while
        badFrame,   // a frame recorded with a wrong time, a flipped bit or a polarity swap
        lostCycles,
        playbackUnderrun,
        clockJump,
        lateCallback,
        periodChange,
        restart   // the device restarted (sample-rate change)
    } kind;
    double t = 0.0;
    double until = 0.0;   // end of what it disturbs
    std::string what;
};

struct Arrival
{
    double t = 0.0;
    uint8_t bytes[10] {};
    int size = 0;
};

struct PanelReading
{
    double t = 0.0;
    Timecode shown;
    int fps = 0;
    int rateCode = 0;
    int state = 0;
};

// A frame of the generator's output as it leaves the output connector.
struct OutputFrame
{
    double t = 0.0;   // world time of its first sample at the connector
    Timecode time;
    bool reverse = false;
    uint32_t userBits = 0;
    int segment = 0;   // device run it was written in (a restart begins another)
    double rate = 48000.0;
    double delay = 0.0;   // the output's frame-writing delay: input + output latency (samples)
};

// A frame the decoder read from the input (libltc's hearing, before any judgement of it).
struct HeardFrame
{
    double t = 0.0;   // world time of its last sample at the input
    Timecode time;
};

struct DeviceSpan
{
    double from = 0.0, to = 0.0;   // world times no output was written (lost cycles, a restart)
};

struct SessionRecord
{
    Plan plan;
    std::vector<TruthFrame> truth;
    std::vector<WorldEvent> events;
    std::vector<Arrival> midi;
    std::vector<PanelReading> panel;
    std::vector<OutputFrame> output;
    std::vector<DeviceSpan> lostOutput;
    std::vector<HeardFrame> heard;
    long audioThreadAllocations = 0;
    long audioThreadLocks = 0;
    long midiOverflow = 0;   // messages beyond the observer's room in one block
    double secondsSimulated = 0.0;
    int64_t blocks = 0;
};

SessionRecord runSession (const Plan&);
}   // namespace sim
