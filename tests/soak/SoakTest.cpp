// An hour of 25 fps LTC at 48 kHz in 256-sample blocks, produced and checked on the
// fly so the test itself holds no more than a few frames:
//   - three 2-second dropouts (the tape keeps rolling, the signal is muted),
//   - the level falling from -3 to -36 dBFS over the hour,
//   - a jump of the timecode at 40 minutes.
// Every frame the signal carries is handled exactly once, in order; the process does
// not grow after warm-up; every quarter-frame sequence is complete and names the
// frame the tape carries at its piece 0 (but for the one set up just before the jump).

#include "MtcReceiver.h"
#include "PluginProcessor.h"

#include <ltc.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int fps = 25;
constexpr int samplesPerFrame = 1920;
constexpr int64_t totalFrames = 3600LL * fps;

struct Expected
{
    int64_t lastSample;
    Timecode time;
};

long residentKiB()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf (_SC_PAGESIZE) / 1024);
}

// Produces the signal frame by frame and remembers the frames it did not mute.
class TapeSource
{
public:
    TapeSource()
    {
        encoder = ltc_encoder_create (sampleRate, fps, LTC_TV_625_50, 0);
        ltc_encoder_set_filter (encoder, 0);
        ltc_encoder_set_volume (encoder, -3.0);
        setTime (1, 0, 0, 0);
    }
    ~TapeSource() { ltc_encoder_free (encoder); }

    // Fills `out` with the next n samples.
    void read (float* out, int n)
    {
        for (int i = 0; i < n;)
        {
            if (readPos == samplesPerFrame)
                nextFrame();
            const int count = std::min (n - i, samplesPerFrame - readPos);
            std::copy (frame.begin() + readPos, frame.begin() + readPos + count, out + i);
            readPos += count;
            i += count;
        }
    }

    std::deque<Expected> expected;
    int64_t mutedFrames = 0;

private:
    void setTime (int h, int m, int s, int f)
    {
        auto t = Timecode { h, m, s, f }.toSmpte();
        ltc_encoder_set_timecode (encoder, &t);
    }

    static bool inDropout (int64_t frameIndex)
    {
        for (int64_t minute : { 10, 25, 50 })
        {
            const int64_t start = minute * 60 * fps;
            if (frameIndex >= start && frameIndex < start + 2 * fps)
                return true;
        }
        return false;
    }

    void nextFrame()
    {
        if (frameIndex == 40LL * 60 * fps)
            setTime (10, 0, 0, 0);

        SMPTETimecode now {};
        ltc_encoder_get_timecode (encoder, &now);
        ltc_encoder_encode_frame (encoder);
        ltcsnd_sample_t* buf = nullptr;
        const int n = ltc_encoder_get_bufferptr (encoder, &buf, 1);
        EXPECT_EQ (n, samplesPerFrame);
        ltc_encoder_inc_timecode (encoder);

        const double dB = -3.0 - 33.0 * (double) frameIndex / (double) totalFrames;
        const auto peak = (float) std::pow (10.0, dB / 20.0);
        const bool muted = inDropout (frameIndex);
        for (int i = 0; i < samplesPerFrame; ++i)
            frame[(size_t) i] = muted ? 0.0f : ((float) buf[i] - 128.0f) * (peak / 90.0f);

        const int64_t lastSample = (frameIndex + 1) * samplesPerFrame - 1;
        if (muted)
            ++mutedFrames;
        else
            expected.push_back ({ lastSample, Timecode::fromSmpte (now) });

        ++frameIndex;
        readPos = 0;
    }

    LTCEncoder* encoder = nullptr;
    std::array<float, samplesPerFrame> frame {};
    int readPos = samplesPerFrame;
    int64_t frameIndex = 0;
};

// Matches handled frames against the source's list.
class FrameChecker : public PluginProjectAudioProcessor::FrameObserver
{
public:
    explicit FrameChecker (TapeSource& s) : source (s) {}

    void frameHandled (const PluginProjectAudioProcessor::HandledFrame& f) override
    {
        auto& expected = source.expected;
        while (! expected.empty() && expected.front().lastSample < f.endSample - 2 && expected.front().time != f.time)
        {
            if (missed < 5)
                ADD_FAILURE() << "frame ending at " << expected.front().lastSample << " was not handled";
            ++missed;
            expected.pop_front();
        }
        if (expected.empty())
        {
            ++unexpected;
            return;
        }
        const auto e = expected.front();
        expected.pop_front();
        if (e.time != f.time)
            ++wrongTime;
        // The frame's last bit ends with the next transition: a frame followed by a
        // dropout is completed only when the signal returns, and libltc reading the
        // input itself then places its end there. Conditioned reading takes the fall to
        // quiet for that transition, and the frame ends where it does.
        if (std::abs (e.lastSample - f.endSample) > 2)
            lateEnds.push_back (e.lastSample);
        ++handled;
    }

    TapeSource& source;
    int64_t handled = 0, missed = 0, unexpected = 0, wrongTime = 0;
    std::vector<int64_t> lateEnds;
};

// The tape rolls on through the dropouts: the frame that begins nearest `sample`
// has this time (01:00:00:00 onwards, 10:00:00:00 from the jump at 40 minutes).
bool tapeCarries (int64_t sample, const Timecode& t)
{
    const int64_t index = (sample + samplesPerFrame / 2) / samplesPerFrame;
    const int64_t jump = 40LL * 60 * fps;
    const int64_t count = index < jump ? 3600LL * fps + index : 10 * 3600LL * fps + (index - jump);
    return t.frames == count % fps && t.seconds == count / fps % 60 && t.minutes == count / fps / 60 % 60
           && t.hours == count / fps / 3600 % 24;
}
} // namespace

TEST (Soak, OneHourOfTapeWithDropoutsRampAndJump)
{
    PluginProjectAudioProcessor processor;
    TapeSource source;
    FrameChecker frames (source);
    testharness::QuarterFrameAssembler quarterFrames;
    int64_t sequences = 0, notReal = 0;

    processor.setFrameObserver (&frames);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    const int64_t totalSamples = totalFrames * samplesPerFrame;
    const int64_t warmUp = (int64_t) sampleRate * 300;
    long rssAfterWarmUp = 0;

    for (int64_t pos = 0; pos < totalSamples; pos += blockSize)
    {
        source.read (buffer.getWritePointer (0), blockSize);
        buffer.clear (1, 0, blockSize);
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (buffer, midi);
        }
        for (const auto m : midi)
            if (const auto seq = quarterFrames.add (pos + m.samplePosition, m.data, m.numBytes))
            {
                ++sequences;
                if (! tapeCarries (seq->pieceSamples[0], seq->time))
                    ++notReal;
            }
        // Keep the test's own memory flat: only the faults matter here.
        quarterFrames.quarterFrameSamples.clear();

        if (pos <= warmUp && pos + blockSize > warmUp)
            rssAfterWarmUp = residentKiB();
    }
    const long rssAtEnd = residentKiB();
    processor.setFrameObserver (nullptr);

    // The last frame is only known once the next one begins, which never comes.
    EXPECT_EQ (frames.handled, totalFrames - source.mutedFrames - 1);
    EXPECT_EQ (frames.missed, 0);
    EXPECT_EQ (frames.unexpected, 0);
    EXPECT_EQ (frames.wrongTime, 0);
    EXPECT_EQ (source.mutedFrames, 3 * 2 * fps);
    const std::vector<int64_t> framesBeforeDropouts = { 10LL * 60 * 48000 - 1, 25LL * 60 * 48000 - 1,
                                                        50LL * 60 * 48000 - 1 };
    EXPECT_EQ (frames.lateEnds, processor.isConditionedReading() ? std::vector<int64_t> {} : framesBeforeDropouts);

    // Two frames a sequence while the code runs.
    EXPECT_GT (sequences, (totalFrames - source.mutedFrames) / 2 - 100);
    EXPECT_TRUE (quarterFrames.faults.empty()) << quarterFrames.faults.front();
    EXPECT_LE (notReal, 1);

#if defined(__SANITIZE_ADDRESS__)   // gcc
 #define TACHYFRAME_UNDER_ASAN 1
#elif defined(__has_feature)       // clang
 #if __has_feature(address_sanitizer)
  #define TACHYFRAME_UNDER_ASAN 1
 #endif
#endif
#if TACHYFRAME_UNDER_ASAN
    // AddressSanitizer keeps freed memory in quarantine, so the resident size grows
    // with any allocation at all; leaks are its own leak checker's business there.
    (void) rssAfterWarmUp;
    (void) rssAtEnd;
#else
    EXPECT_LE (rssAtEnd - rssAfterWarmUp, 1024) << "resident KiB after warm-up " << rssAfterWarmUp << ", at end " << rssAtEnd;
#endif
}
