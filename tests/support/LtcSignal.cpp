/*
 * Builds timecode audio together with a list saying which samples each frame occupies. makeLtc
 * runs libltc's encoder frame by frame and notes each range as it appends the samples. The other
 * functions derive a new signal from a finished one and move the ranges the same way, so the list
 * still describes the audio. Ranges include both end samples.
 */
#include "LtcSignal.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace testsignals
{
double framesPerSecond (Rate r)
{
    switch (r)
    {
        case Rate::fps24: return 24.0;
        case Rate::fps25: return 25.0;
        case Rate::fps30: return 30.0;
        case Rate::fps30df: return 29.97;
    }
    return 25.0;
}

int nominalFps (Rate r) { return r == Rate::fps24 ? 24 : r == Rate::fps25 ? 25 : 30; }

int mtcRateCode (Rate r) { return mtcRateCodeFor (nominalFps (r), r == Rate::fps30df, 0); }

const char* rateName (Rate r)
{
    switch (r)
    {
        case Rate::fps24: return "24";
        case Rate::fps25: return "25";
        case Rate::fps30: return "30";
        case Rate::fps30df: return "30df";
    }
    return "?";
}

LtcSignal makeLtc (const LtcSignalOptions& o)
{
    const double fps = framesPerSecond (o.rate);
    LTCEncoder* encoder = ltc_encoder_create (o.sampleRate, fps, o.rate == Rate::fps25 ? LTC_TV_625_50 : LTC_TV_525_60, 0);
    if (encoder == nullptr)
        throw std::runtime_error ("ltc_encoder_create failed");
    // A rise time of 0 leaves the edges unfiltered, giving a square wave.
    ltc_encoder_set_filter (encoder, 0);
    ltc_encoder_set_volume (encoder, -3.0);

    auto t = o.start.toSmpte();
    ltc_encoder_set_timecode (encoder, &t);

    LtcSignal signal;
    signal.sampleRate = o.sampleRate;
    signal.samples.assign ((size_t) o.leadingSilence, 0.0f);

    // Maps the encoder's swing to the requested peak: with peak 0.5, a byte of 218 becomes (218 -
    // 128) * 0.5 / 90 = 0.5.
    const float scale = o.peak / 90.0f;   // the encoder's levels at -3 dB are 128 +- 90
    for (int f = 0; f < o.numFrames; ++f)
    {
        SMPTETimecode now {};
        // Read before any damage, so the recorded time is the one the frame should have carried.
        ltc_encoder_get_timecode (encoder, &now);
        LTCFrame undamaged {};
        if (o.damage)
        {
            ltc_encoder_get_frame (encoder, &undamaged);
            LTCFrame damaged = undamaged;
            o.damage (f, damaged);
            ltc_encoder_set_frame (encoder, &damaged);
        }
        ltc_encoder_encode_frame (encoder);
        // Must come before the increment below, which counts on from the frame the encoder holds;
        // a damaged one would spoil the times that follow.
        if (o.damage)
            ltc_encoder_set_frame (encoder, &undamaged);
        ltcsnd_sample_t* buf = nullptr;
        // The final 1 flushes the encoder's buffer, so n counts this frame's samples alone.
        const int n = ltc_encoder_get_bufferptr (encoder, &buf, 1);

        EncodedFrame frame;
        // Counted from the start of the signal, so leading silence is included.
        frame.firstSample = (int64_t) signal.samples.size();
        frame.lastSample = frame.firstSample + n - 1;
        frame.time = Timecode::fromSmpte (now, o.rate == Rate::fps30df);
        signal.frames.push_back (frame);

        for (int i = 0; i < n; ++i)
            signal.samples.push_back (((float) buf[i] - 128.0f) * scale);

        ltc_encoder_inc_timecode (encoder);
    }

    ltc_encoder_free (encoder);
    return signal;
}

LtcSignal reversed (const LtcSignal& in)
{
    LtcSignal out;
    out.sampleRate = in.sampleRate;
    out.samples.assign (in.samples.rbegin(), in.samples.rend());
    const auto last = (int64_t) in.samples.size() - 1;
    // Sample s moves to last - s, which swaps a frame's ends: in 100 samples, 10..19 becomes
    // 80..89.
    for (auto it = in.frames.rbegin(); it != in.frames.rend(); ++it)
        out.frames.push_back ({ last - it->lastSample, last - it->firstSample, it->time });
    return out;
}

LtcSignal varispeed (const LtcSignal& in, double speed)
{
    LtcSignal out;
    out.sampleRate = in.sampleRate;
    const auto inLength = (double) in.samples.size();
    // Keeps every read position within the input: 101 samples at speed 2 give 50, the last read at
    // 98. The speed must be above zero.
    const auto outLength = (int64_t) std::floor ((inLength - 1.0) / speed);
    out.samples.resize ((size_t) outLength);
    for (int64_t i = 0; i < outLength; ++i)
    {
        const double x = (double) i * speed;
        const auto k = (size_t) x;
        const double frac = x - (double) k;
        const float a = in.samples[k];
        const float b = k + 1 < in.samples.size() ? in.samples[k + 1] : a;
        out.samples[(size_t) i] = (float) (a + (b - a) * frac);
    }
    // Rounds the sample after the end, then steps back one, so neighbours still meet: at speed 1.5
    // a frame ending at 1919 now ends at 1279, and the next, from 1920, starts at 1280.
    for (const auto& f : in.frames)
        out.frames.push_back ({ (int64_t) std::llround ((double) f.firstSample / speed),
                                (int64_t) std::llround ((double) (f.lastSample + 1) / speed) - 1, f.time });
    return out;
}

void appendSilence (LtcSignal& s, int64_t numSamples)
{
    s.samples.insert (s.samples.end(), (size_t) numSamples, 0.0f);
}

LtcSignal joined (LtcSignal a, const LtcSignal& b)
{
    // Taken before the insert, while the size is still a's own length.
    const auto offset = (int64_t) a.samples.size();
    a.samples.insert (a.samples.end(), b.samples.begin(), b.samples.end());
    for (auto f : b.frames)
        a.frames.push_back ({ f.firstSample + offset, f.lastSample + offset, f.time });
    return a;
}
}
