#pragma once

// Test signals made with libltc's own encoder, with the ground truth of every frame.

#include "Timecode.h"

#include <ltc.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsignals
{
// Rates as a user picks them: 24, 25, 30 and 29.97 drop frame.
enum class Rate { fps24, fps25, fps30, fps30df };

double framesPerSecond (Rate);
int nominalFps (Rate);          // 24, 25, 30, 30
int mtcRateCode (Rate);         // 0, 1, 3, 2
const char* rateName (Rate);

struct EncodedFrame
{
    int64_t firstSample = 0;    // index of the frame's first sample in the signal
    int64_t lastSample = 0;     // index of its last sample
    Timecode time;              // drop-frame for 30df code
};

struct LtcSignal
{
    std::vector<float> samples;           // mono, centred on 0
    std::vector<EncodedFrame> frames;     // in signal order
    double sampleRate = 48000.0;
};

struct LtcSignalOptions
{
    Rate rate = Rate::fps25;
    double sampleRate = 48000.0;
    Timecode start;
    int numFrames = 50;
    float peak = 0.5f;                     // peak amplitude of the square wave
    int64_t leadingSilence = 0;            // samples of silence before the first frame
    // Changes the bits of frame number i (0-based) as they are sent, if set; the code
    // carries on from the undamaged frame.
    std::function<void (int i, LTCFrame&)> damage;
};

LtcSignal makeLtc (const LtcSignalOptions&);

// The signal played backwards (frames in reverse order, each frame reversed).
LtcSignal reversed (const LtcSignal&);

// The signal resampled by linear interpolation so that it plays `speed` times as fast.
LtcSignal varispeed (const LtcSignal&, double speed);

void appendSilence (LtcSignal&, int64_t numSamples);

// b played right after a, its frames moved with it.
LtcSignal joined (LtcSignal a, const LtcSignal& b);
}
