#pragma once

// Quality report of an LTC recording, built one decoded frame at a time.
//
// LtcCheck::Analyser takes the frames the processor decodes, in order, and keeps only
// what does not grow with the recording's length per frame: running figures, a level
// histogram, per-second speed windows, one stretch of frame-by-frame speed at a time
// (folded into a spectrum of the speed's wander), a fixed number of plot columns and
// the lists of findings (dropouts, breaks, damaged frames, distinct user bits).
// finish() turns them into a Report, which summaryText and jsonText print and LtcPlot
// draws.
//
// A frame out of line with the code before it is held until the next frame shows what
// it was: if the next one carries on the line as if it were not there, it was one
// damaged frame; otherwise the code broke there.

#include "Timecode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace LtcCheck
{
// One decoded frame: where it ended in the recording and what it said.
struct Frame
{
    int64_t endSample = 0;
    // Where the frame's bits began, when known. A decoder reports a frame only at the next
    // edge, so the last frame before a stretch of silence ends, as reported, after it.
    std::optional<int64_t> startSample;
    Timecode time;
    bool reverse = false;
    double level = 0.0;                  // dBFS
    std::optional<double> snrDb;         // the code's signal-to-noise ratio, when the reader measured it
    std::optional<uint32_t> userBits;    // the 32 user bits, user1 in the low nibble
    bool suspect = false;                // marked by the reader: counted
    bool unsureBits = false;             // read from bits the reader was unsure of: left out of the rest
};

struct Dropout
{
    double startSeconds = 0.0, durationSeconds = 0.0;
};

// One frame out of line between two frames in line with each other.
struct DamagedFrame
{
    double atSeconds = 0.0;
    std::string decoded, expected;
};

struct Break
{
    double atSeconds = 0.0;
    std::string from, to;
    std::string kind;   // "jump", "backward", "repeat" or "drop-frame numbering"
};

// What the plot needs, downsampled into a fixed number of columns over the recording.
struct PlotSeries
{
    int columns = 0;
    double secondsPerColumn = 0.0;
    std::vector<int> framesIn;                  // decoded frames per column
    std::vector<float> levelMin, levelMax;      // dBFS, valid where framesIn > 0
    std::vector<std::string> firstTimecode;     // first timecode decoded in the column, or ""
    std::vector<float> speedLow, speedHigh;     // frame-by-frame speed / label rate, NaN where unmeasured
};

struct Report
{
    double sampleRate = 0.0;
    double durationSeconds = 0.0;
    int64_t frames = 0;
    std::string first, last;            // empty without frames
    std::string direction;              // "forward", "reverse", "mixed" or "none"

    int codeFps = 0;                    // 24, 25 or 30 (0 without frames)
    bool dropFrame = false;
    double measuredFps = 0.0;           // from the sample clock (0 when not measurable)
    std::string label;                  // "29.97 drop-frame", "23.976", "25", ...
    double labelFps = 0.0;              // the rate the label names

    double speedMean = 0.0, speedMin = 0.0, speedMax = 0.0;
    std::vector<float> speedPerSecond;  // measured / label rate per one-second window, NaN where unmeasured
    // Wow and flutter: the peak-to-peak speed deviation, in %, of a sine with the power
    // of the frame-by-frame speed's wander from 0.25 to 5 Hz (drift and the measurement's
    // own noise floor left out), and the rate where most of it lies.
    // NaN when the code never ran long enough to measure it.
    double wowFlutterPercent = 0.0, wowFlutterHz = 0.0;

    double levelMin = 0.0, levelMedian = 0.0, levelMax = 0.0;
    // Median signal-to-noise ratio in dB (NaN when not measured), and how far the code
    // falls short of what readers that slice the input as it comes need: a level above
    // quietLevelDbfs, a ratio above noisySnrDb (0 when it does not).
    double snrMedian = 0.0;
    double tooQuietBy = 0.0, tooNoisyBy = 0.0;
    static constexpr double quietLevelDbfs = -40.0, noisySnrDb = 14.0;

    int64_t suspectFrames = 0;   // frames the reader marked suspect

    std::vector<Dropout> dropouts;
    std::vector<Break> breaks;
    std::vector<DamagedFrame> damagedFrames;

    bool userBitsConstant = true;
    std::vector<std::string> userBitsValues;   // distinct values as 8 hex digits, first seen first
    bool userBitsTruncated = false;            // more distinct values than kept

    PlotSeries plot;
};

class Analyser
{
public:
    static constexpr int defaultPlotColumns = 1400;
    static constexpr size_t maxUserBitValues = 64;

    Analyser (double sampleRate, int64_t totalSamples, int plotColumns = defaultPlotColumns);

    void add (const Frame&);
    Report finish();

private:
    // Where a frame stands against the last frame in line.
    struct Judgement
    {
        int64_t steps = 0;      // frames of time since it
        int64_t expected = 0;   // the index the code should have reached
        int64_t off = 0;        // frames past that (backwards in reverse play)
        std::string kind;       // empty: in line; else the kind of break
    };

    void settleRate();
    void process (const Frame&);
    Judgement judge (const Frame&) const;
    void accept (const Frame&, const Judgement&);
    void addBreak (const Frame&, const Judgement&);
    // The frame's label in the day's count (FrameCount), -1 for a time the code has not.
    int64_t indexOf (const Frame&) const;
    bool countsDropFrame (const Frame&) const;   // drop-frame numbering, at 30 fps only
    bool validLabel (const Frame&) const;
    void addToPlot (const Frame&);
    void addSpeed (const Frame&, double samplesPerFrame);
    void endSpeedStretch();
    void finishSpeed (Report&) const;

    const double sampleRate;
    const int64_t totalSamples;
    Report report;

    std::vector<Frame> early;    // frames held until the code's frame count is known
    bool rateSettled = false;
    int maxFrameNumber = -1;

    bool havePrevious = false;
    Frame previous;                 // the last frame in line
    int64_t previousIndex = 0;      // its label; where it has none, the label it stood for
    std::optional<Frame> suspect;   // out of line, waiting for the next frame
    std::optional<Judgement> suspectJudgement;
    int64_t lastEnd = -1;       // where the last decoded frame ended, in line or not
    double frameLength = 0.0;   // local estimate, in samples
    int64_t forwardFrames = 0, reverseFrames = 0, dropFrames = 0;

    // Pairs of frames one frame apart in both time and code: the sample clock's measure.
    int64_t adjacentPairs = 0;
    double adjacentSamples = 0.0;
    std::vector<int> windowPairs;
    std::vector<double> windowSamples;

    // Frame-by-frame speed: a stretch of frame lengths (samples) of consecutive pairs,
    // analysed when full or broken off; the power spectrum of the relative speed summed
    // over stretches.
    std::vector<double> stretch;
    std::vector<double> speedSpectrum;
    std::vector<double> cosTable;
    int stretches = 0;
    double stretchSamples = 0.0;
    int64_t stretchFrames = 0;
    std::vector<float> plotLengthMin, plotLengthMax;   // frame lengths per plot column

    std::vector<uint32_t> levelHistogram;
    std::vector<uint32_t> snrHistogram;   // 0.5 dB bins from -20 dB
    int64_t snrFrames = 0;
    double levelMin = 0.0, levelMax = 0.0;

    std::optional<uint32_t> firstUserBits;
};

std::string summaryText (const Report&, const std::string& fileName);
std::string jsonText (const Report&);
}
