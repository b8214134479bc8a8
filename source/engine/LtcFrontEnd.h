#pragma once

// The LTC input as libltc's decoder gets it: the summed input conditioned into a clean,
// full-scale square wave whose edges are the code's transitions.
//
// libltc slices the raw input at its zero crossings and keeps an 8-bit envelope with a
// hard floor, so quiet code, hiss and code whose plateaus a high-pass has tilted make it
// misread. This front end decides each transition over a whole half-bit instead:
//
//   1. the input is summed over a window of about 0.6 of a half-bit (a
//      matched filter for the code's rectangular half-bits; the window follows the
//      measured bit rate, so it limits the band to the code's own at any speed);
//   2. a transition is taken where that sum crosses zero, once it has gone past a
//      hysteresis of about a third of its expected peak (the level is tracked from the
//      peaks, with a floor below which nothing counts as code, so hiss on a silent
//      input is never blown up into code);
//   3. the transitions are written out, a fixed number of samples later, as a +-0.9
//      square wave, each at the sample the input's own transition lay at.
//
// Fast code, whose half-bits last only a few samples (wind), is not summed: it is passed
// on as it came, delayed as the square wave is and brought to full scale. Input that
// falls quiet (a dropout) gives one last transition, as the fall would to the decoder.
//
// A tilted plateau (low cut) only shifts the sum's zero crossings a little, as the sum
// weighs the level over the whole half-bit, not at one point.
//
// The measured half-bit period comes from the spacing of transitions (half-bits and
// whole bits), re-seeded from the spacing seen when it stops fitting, and set from the
// length of every frame the decoder reads. It gives the speed of the code.
//
// Decisions the front end is unsure of are kept, with their input sample position, in a
// short history the caller asks about for each frame (ambiguousBetween): a half-bit
// whose sum barely left zero, a spacing that is neither a half-bit nor a bit, or one
// longer than a bit (transitions missing).
//
// prepare() allocates; everything else runs on the audio thread without allocating,
// locking or waiting. Not thread-safe: the audio thread owns it, and the values
// published for other threads are atomics.

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

class LtcFrontEnd
{
public:
    // Peak level (dBFS) below which the input counts as no code at all.
    static constexpr double floorDbfs = -72.0;

    // Allocates the window (up to half a millisecond) and the delay line, sets the
    // delay, and resets. Message thread or before processing starts.
    void prepare (double sampleRate);
    void reset() noexcept;

    // Conditions n samples into out and returns how many it wrote: n, except in the first
    // getDelaySamples() after a reset, which have no output. The last sample written
    // shows the input of position + n - 1 - getDelaySamples(), where `position` is the
    // input position of in[0] on the caller's clock (ambiguity is kept in it; the clock
    // runs on from call to call). out may not alias in.
    int process (const float* in, float* out, int n, int64_t position) noexcept;
    // The same, written as libltc's 8-bit samples (ltc_decoder_write), exactly as
    // ltc_decoder_write_float would convert the float output: the decoder reads the same
    // signal without the conversion.
    int process (const float* in, uint8_t* out, int n, int64_t position) noexcept;

    int getDelaySamples() const noexcept { return delay; }

    // A decoder may read every other sample of the conditioned signal (step 2), which
    // halves its cost, while the code's half-bits still last several samples there. The
    // samples written are then those whose input position is a multiple of the step, and
    // the decoder's position d is the input's step * d. Audio thread, between calls.
    void setOutputStep (int step) noexcept;
    int getOutputStep() const noexcept { return 1 << stepShift; }
    // The decoder's position (at the output step) of the first sample the last process()
    // call wrote.
    int64_t getOutputStart() const noexcept { return outputStart; }

    // A frame a decoder read from every step-th sample of this signal: its start and end
    // as libltc reported them (off_start, off_end), its bit period then (the frame's last
    // biphase_tics entry) and whether it was read in reverse. Sets start and end to the
    // input positions a decoder reading every sample reports, from the transitions the
    // decoder saw. Call for each frame of that decoder, in order; forgetPlacedFrames()
    // when it was fed afresh. A forward frame (of either decoder) is placed on the
    // transitions it was read from: it starts on its first transition's sample and ends
    // the sample before the next frame's first transition, or before the input fell quiet.
    void placeFrame (int64_t& start, int64_t& end, double period, bool reverse, int step) noexcept;
    void forgetPlacedFrames() noexcept;

    // Whether a decision in [from, to] (input positions) was ambiguous. Looks back over
    // the last ambiguityHistory ambiguous decisions, enough for several frames.
    bool ambiguousBetween (int64_t from, int64_t to) const noexcept;

    // The code between two input positions, as its half-bits decided there show it:
    // its peak level (dBFS; the mean of the half-bits' peaks, the current level when none
    // was decided there) and its signal-to-noise ratio (dB; from the spread of the peaks,
    // the current figure when fewer than eight were; reads a few dB high below 10 dB).
    // The same however the input was cut into blocks.
    struct CodeReading
    {
        double levelDb = -100.0;
        double snrDb = 0.0;
    };
    CodeReading readingBetween (int64_t from, int64_t to) const noexcept;

    // A frame the decoder read from this signal lasted this many samples: the code's
    // half-bit period is a 160th of it.
    void noteFrameLength (double samples) noexcept;

    // Measured half-bit period in samples (the nominal one of 25 fps code until code
    // has been heard), and the frame length it gives.
    double getHalfBitSamples() const noexcept { return halfBit; }
    double getFrameSamples() const noexcept { return halfBit * 160.0; }
    // Whether the spacing has fitted the measured period for a while (32 transitions
    // since it was last set afresh): the speed is the code's, not a guess.
    bool isPeriodSettled() const noexcept { return settled >= 32; }
    // How far the spacing of transitions strays from whole half-bits and bits (rms,
    // samples): how much room a decoder reading this signal on a coarser grid has left.
    double getTimingJitter() const noexcept { return std::sqrt (jitter); }

    // Peak level of the code (dBFS) and its signal-to-noise ratio (dB) as the decisions
    // see them: the mean and the spread of the half-bits' sums. Any thread.
    double getLevelDb() const noexcept;
    double getSnrDb() const noexcept;

    static constexpr int ambiguityHistory = 64;

private:
    // Samples summed and sliced at a time: the sums are worked out ahead of the slicer.
    static constexpr int chunk = 64;

    template <typename Sample>
    int run (const float* in, Sample* out, int n, int64_t position) noexcept;
    void sumChunk (const float* in, int n) noexcept;
    // Slices the chunk's sums; returns how many it took (fewer where the code turned fast).
    int sliceChunk (int n) noexcept;
    void resumAfter (int i, int n) noexcept;
    void pushPending (int64_t due, bool fall = false) noexcept;
    void followLevel() noexcept;
    void setWindow (int length) noexcept;
    void transition (double at, int64_t offset) noexcept;
    void trackPeriod (double interval, int64_t position) noexcept;
    void markAmbiguous (int64_t position) noexcept;
    void followPeriod() noexcept;

    double rate = 48000.0;
    double floorAmplitude = 0.0;
    int delay = 1;
    int maxWindow = 1;

    // The window's samples, a power-of-two ring.
    std::vector<float> ring;
    uint32_t ringMask = 0;
    uint32_t writePos = 0;
    int window = 1;
    double perWindowSample = 1.0;   // 1 / window
    double sum = 0.0;
    double previousSum = 0.0;
    std::array<double, chunk> sums {};

    // Slicer.
    int state = 1;           // sign of the level decided last
    double lastZero = 0.0;   // where the sum last crossed zero towards -state (input sample)
    double cellPeak = 0.0;   // largest sum * state since the last transition
    double level = 0.0;      // code amplitude, linear
    float gain = 1.0f;       // brings the code to full scale (fast code, passed on)
    double spread = 0.0;     // mean square deviation of the half-bits' peaks from level
    int64_t samplesSinceTransition = 0;
    int64_t lastLoud = 0;           // last input sample whose sum was past the hysteresis
    int64_t lastAwake = 0;          // last input sample whose sum was past half the hysteresis
    bool wentQuiet = false;         // the input fell quiet since the last transition
    double lastTransition = -1.0;   // input sample, or < 0 for none yet
    // Where the sum last crossed zero towards -state: the sample after the crossing and
    // the two sums (times state) either side of it; lastZero is worked out from them.
    int64_t crossingAt = 0;
    double crossingBefore = 0.0, crossingAfter = 0.0;
    // Worked out from the level, the window and the period when they change.
    double threshold = 0.0;
    int64_t decayAfter = 0;
    int64_t sampleIndex = 0;        // input samples since reset
    int64_t positionOffset = 0;     // caller's position minus sampleIndex

    // Bit period.
    double halfBit = 1.0;
    std::array<float, 32> intervals {};
    int intervalCount = 0;
    bool searching = false;   // the window is open wide to find the code's speed
    double jitter = 0.0;      // mean square of the spacings' deviation from the period
    int settled = 0;          // spacings that fitted since the period was last set afresh (up to 32)
    uint32_t misfits = 0;     // one bit a spacing, the latest lowest: 1 = it fitted neither

    // Output: transitions waiting to be written, at the output sample they take effect
    // (never before they were decided, nor before the one ahead of them).
    std::array<int64_t, 256> pending {};
    uint32_t pendingHead = 0, pendingTail = 0;
    int64_t lastPending = 0;
    float outLevel = 0.9f;

    // The decoder's grid: every (1 << stepShift)-th input position.
    int stepShift = 0;
    int64_t stepMask = 0;
    int64_t outputStart = 0;
    // The input positions of the latest output transitions, in order (two frames' worth
    // and more), for placing the decoder's frames to the sample.
    static constexpr uint32_t edgeHistory = 512;
    std::array<int64_t, edgeHistory> edges {};
    // 1 where the transition was the input falling quiet (no code after it).
    std::array<uint8_t, edgeHistory> edgeFalls {};
    uint32_t edgeNext = 0;
    int64_t fallEnding (int64_t end, double period) const noexcept;
    int64_t edgeSeenAs (int64_t reported, double period, int shift, uint32_t& which) const noexcept;
    double inputPeriodBefore (uint32_t k) const noexcept;
    int64_t lastDecoderEnd = std::numeric_limits<int64_t>::min() / 2, lastInputEnd = 0;

    // The latest half-bits' peaks (linear) and where they ended (input positions).
    static constexpr std::size_t peakHistory = 512;
    std::array<float, peakHistory> peaks {};
    std::array<int64_t, peakHistory> peakPositions {};
    std::size_t peakNext = 0;

    std::array<int64_t, ambiguityHistory> ambiguous {};
    int ambiguousNext = 0;

    // Published linear, so the audio thread takes no logarithm; the getters do.
    std::atomic<double> levelPublished { 0.0 };
    std::atomic<double> noisePublished { -1.0 };   // noise power; < 0: none measured yet
};
