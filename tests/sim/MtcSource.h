#pragma once

// A simulated MIDI Time Code master for the follower: it rolls (at any speed, either
// way), locates, stops with a full message and pauses, and sends its quarter frames
// as a DAW does, each at the moment its position passes the quarter frame. Arrivals
// carry a constant latency and uniform jitter, and messages may be lost. It keeps
// the truth: when each frame began on the master (the ideal line).
//
// Positions are quarter frames, frame L from 4L to 4L + 4; a sequence names the frame
// that begins as its piece 0 is sent. Going forwards piece p of the sequence of label
// L sits at 4L + p; going backwards the pieces come 7 to 0, frame L begins (in the
// direction of play) when the position passes 4L + 4, and piece p sits at 4L + 4 + p.
// The sequences begin every second frame from where the roll began.

#include "MtcMessages.h"
#include "MtcTimeline.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace sim
{
struct MtcMessage
{
    double sent = 0.0;      // seconds, on the master
    double arrival = 0.0;   // seconds, at the receiver
    std::vector<uint8_t> bytes;
};

struct MasterFrame
{
    int64_t label = 0;
    double start = 0.0;   // seconds: the frame began on the master
    int dir = 1;
    int run = 0;   // which roll it belongs to
};

class MtcSource
{
public:
    // rateCode as sent; fps the real frame rate (29.97 code is sent as 30 or 30 drop).
    MtcSource (int rateCodeIn, double fpsIn, unsigned seed) : rateCode (rateCodeIn), fps (fpsIn), random (seed) {}

    double jitter = 0.0;     // seconds, uniform +-
    double latency = 0.0;    // seconds, constant
    double lossRate = 0.0;   // share of quarter frames lost

    double now() const { return clock; }

    // Rolls from the start of frame `label` for `seconds` at `speed` (negative:
    // backwards, from the frame's end: position 4 * label + 4). Locates first when the
    // master stood elsewhere.
    void roll (int64_t label, double speed, double seconds)
    {
        const double rate = 4.0 * fps * std::abs (speed);
        const int dir = speed < 0 ? -1 : 1;
        const int64_t first = dir > 0 ? 4 * label : 4 * label + 4;
        ++run;
        // Quarter frame i of the roll is sent i quarter frames after it began.
        const auto count = (int64_t) std::ceil (seconds * rate - 1e-6);
        for (int64_t i = 0; i < count; ++i)
        {
            const double t = clock + (double) i / rate;
            const int64_t q = first + dir * i;
            // A sequence names the frame that begins as its piece 0 is sent.
            const int64_t base = 4 * label + (dir < 0 ? 4 : 0);
            const int piece = (int) (((q - base) % 8 + 8) % 8);
            const int64_t sequenceLabel = (q - piece - (dir < 0 ? 4 : 0)) / 4;
            if (dir > 0 && (q - base) % 4 == 0)
                frames.push_back ({ wrap (q / 4), t, 1, run });
            if (dir < 0 && (q - base) % 4 == 0)
                frames.push_back ({ wrap (q / 4 - 1), t, -1, run });
            if (lossRate > 0.0 && uniform (random) < lossRate)
                continue;
            const auto tc = FrameCount::timecodeOf (sequenceLabel, countFps(), rateCode == 2);
            send (t, { Mtc::quarterFrameStatus, Mtc::quarterFrameData (piece, tc, rateCode) });
        }
        clock += (double) count / rate;
        position = first + dir * count;
    }

    // A full message at the frame the master stands on, then `seconds` of nothing.
    void stop (double seconds)
    {
        std::vector<uint8_t> bytes (Mtc::fullFrameLength);
        stops.push_back (wrap ((int64_t) std::floor ((double) position / 4.0)));
        const auto tc = FrameCount::timecodeOf (stops.back(), countFps(), rateCode == 2);
        Mtc::fullFrame (bytes.data(), tc, rateCode);
        send (clock, bytes);
        clock += seconds;
    }

    // Nothing for `seconds` (the cable pulled, the master gone).
    void pause (double seconds) { clock += seconds; }

    int countFps() const { return rateCode == 0 ? 24 : rateCode == 1 ? 25
                                                                     : 30; }
    int64_t wrap (int64_t label) const
    {
        const int64_t day = FrameCount::framesPerDay (countFps(), rateCode == 2);
        return (label % day + day) % day;
    }

    std::vector<MtcMessage> messages;
    std::vector<MasterFrame> frames;
    std::vector<int64_t> stops;   // the label each full message of a stop names

private:
    void send (double t, std::vector<uint8_t> bytes)
    {
        const double arrival = t + latency + (jitter > 0.0 ? (2.0 * uniform (random) - 1.0) * jitter : 0.0);
        messages.push_back ({ t, std::max (t, arrival), std::move (bytes) });
    }

    int rateCode;
    double fps;
    double clock = 0.0;
    int64_t position = 0;
    int run = 0;
    std::mt19937 random;
    std::uniform_real_distribution<double> uniform { 0.0, 1.0 };
};
}   // namespace sim
