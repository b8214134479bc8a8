// Follow MTC simulated: a MIDI Time Code master (MtcSource) with jitter, lost
// messages, locates, reverse play and stops drives the processor in the Follow MTC
// generator mode, block by block as a host does. Its LTC output is decoded with
// libltc and every frame compared with the master's ideal line: the count continuous
// between the master's real jumps, each frame where the master's frame began (less
// the latencies, which are compensated), locked soon after the first sequence and
// after a locate, the same phase after every restart; and the audio thread neither
// allocates nor locks. The figures are printed.

#include "CallCounter.h"
#include "LtcSignal.h"
#include "ProcessorHarness.h"
#include "MtcSource.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <ltc.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{
constexpr double sampleRate = 48000.0;

struct OutputFrame
{
    int64_t first = 0;   // the frame's first sample (either direction)
    Timecode time;
};

struct FollowRun
{
    std::vector<OutputFrame> frames;   // decoded from the output
    long allocations = 0, locks = 0;
    double rate = 0.0;   // the processor's idea of the incoming standard rate, at the end
};

// Decodes the output as it comes, every frame's first sample placed exactly: libltc
// places a frame to a few samples, and every frame begins with a transition. Keeps the
// last samples only, so an hour of output needs no hour of memory.
class OutputDecoder
{
public:
    OutputDecoder() : decoder (ltc_decoder_create ((int) (sampleRate / 25.0), 64)) {}
    ~OutputDecoder() { ltc_decoder_free (decoder); }
    OutputDecoder (const OutputDecoder&) = delete;
    OutputDecoder& operator= (const OutputDecoder&) = delete;

    void write (const float* samples, int n)
    {
        for (int i = 0; i < n; ++i)
            recent[(size_t) ((written + i) % keep)] = samples[i];
        ltc_decoder_write_float (decoder, const_cast<float*> (samples), (size_t) n, (ltc_off_t) written);
        written += n;
        LTCFrameExt f;
        while (ltc_decoder_read (decoder, &f))
        {
            SMPTETimecode t {};
            ltc_frame_to_time (&t, &f.ltc, 0);
            frames.push_back ({ snapped (std::min (f.off_start, f.off_end)), Timecode::fromSmpte (t, f.ltc.dfbit != 0) });
        }
    }

    std::vector<OutputFrame> frames;

private:
    float at (int64_t j) const { return recent[(size_t) (j % keep)]; }
    int64_t snapped (int64_t first) const
    {
        for (int64_t d = 0; d <= 8; ++d)
            for (const int64_t j : { first - d, first + d })
                if (j > 0 && j < written && written - j < keep - 1 && (at (j) > 0.0f) != (at (j - 1) > 0.0f) && at (j - 1) != 0.0f)
                    return j;
        // A frame after silence: its first sample is the first that is not silent.
        for (int64_t d = 0; d <= 8; ++d)
            for (const int64_t j : { first - d, first + d })
                if (j > 0 && j < written && written - j < keep - 1 && at (j) != 0.0f && at (j - 1) == 0.0f)
                    return j;
        return first;
    }

    static constexpr int64_t keep = 1 << 15;
    LTCDecoder* decoder;
    std::array<float, (size_t) keep> recent {};
    int64_t written = 0;
};

// The master's messages into the processor, each pushed before the block it arrives
// in, as a JACK MIDI port gives a cycle's events; `seconds` of output kept.
FollowRun follow (sim::MtcSource& source, double seconds, int blockSize, double freewheelSeconds = 1.0, int firstBlock = 0)
{
    PluginProjectAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setGeneratorMode (PluginProjectAudioProcessor::GeneratorMode::followMtc);
    processor.setFreewheelSeconds (freewheelSeconds);
    processor.setMtcInputLatencySamples ((int64_t) std::llround (source.latency * sampleRate));
    processor.setMtcInputClock (sampleRate, 0.0);   // arrivals in seconds
    FollowRun run;
    if (! processor.startGenerator (0, 0, 0, 0))
        return run;

    auto messages = source.messages;
    std::stable_sort (messages.begin(), messages.end(), [] (const auto& a, const auto& b) { return a.arrival < b.arrival; });

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const auto total = (int64_t) (seconds * sampleRate);
    auto decoder = std::make_unique<OutputDecoder>();
    size_t next = 0;
    for (int64_t at = 0, k = 0; at < total; ++k)
    {
        // A first block of another size moves every block boundary against the code.
        const int n = (int) std::min<int64_t> (k == 0 && firstBlock > 0 ? firstBlock : blockSize, total - at);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            callcounter::CountScope counting;
            // The MIDI input's side counts too (it runs on a real-time thread of its own).
            while (next < messages.size() && messages[next].arrival * sampleRate < (double) (at + n))
            {
                const auto& m = messages[next++];
                processor.getMtcInput().push (m.bytes.data(), (int) m.bytes.size(), m.arrival);
            }
            processor.processBlock (buffer, midi);
            run.allocations += callcounter::allocations;
            run.locks += callcounter::locks;
        }
        decoder->write (buffer.getReadPointer (0), n);
        at += n;
    }
    run.rate = processor.getFollowRate();
    run.frames = std::move (decoder->frames);
    processor.stopGenerator();
    return run;
}

// When each roll's first sequence is complete at the receiver.
std::map<int, double> firstSequences (const sim::MtcSource& source)
{
    MtcInputParser parser;
    auto messages = source.messages;
    std::stable_sort (messages.begin(), messages.end(), [] (const auto& a, const auto& b) { return a.arrival < b.arrival; });
    std::map<int, double> first;
    std::vector<double> completions;
    for (const auto& m : messages)
    {
        parser.push (m.bytes.data(), (int) m.bytes.size(), m.arrival);
        MtcInputParser::Event e;
        while (parser.pop (e))
            if (e.kind == MtcInputParser::Event::Kind::quarterFrame && e.complete)
                completions.push_back (e.time);
    }
    // A roll's first completion is the first after its first frame began.
    std::map<int, double> runStart;
    for (const auto& f : source.frames)
        if (runStart.count (f.run) == 0)
            runStart[f.run] = f.start;
    for (const auto& [run, start] : runStart)
    {
        const auto it = std::lower_bound (completions.begin(), completions.end(), start);
        if (it != completions.end())
            first[run] = *it;
    }
    return first;
}

struct Judgement
{
    int judged = 0, missing = 0, doubled = 0, wrong = 0;
    double meanMs = 0.0, sdMs = 0.0, maxMs = 0.0;
    std::map<int, double> firstLockFrames;   // per roll: frames from its first sequence to its first right frame
    std::map<int, double> firstError;        // per roll: the first right frame's error, samples
};

// Judges the output against the master's frames. A roll is judged from its first
// sequence plus `settleFrames` to two frames before it ends (the output may run a
// frame or so on into a stop before it knows); errors after `statsFrom` seconds feed
// the statistics.
Judgement judge (const sim::MtcSource& source, const std::vector<OutputFrame>& output, double fps, int settleFrames,
                 double statsFrom = 0.0)
{
    Judgement j;
    const auto first = firstSequences (source);
    const double frame = 1.0 / fps;
    const int countFps = source.countFps();

    std::map<int, std::pair<double, double>> window;   // run -> [from, to)
    for (const auto& f : source.frames)
    {
        auto& w = window[f.run];
        if (w.first == 0.0 && w.second == 0.0)
            w.first = f.start;
        w.second = f.start + frame;
    }

    // The output's frames by label, to find each master frame's.
    std::multimap<int64_t, const OutputFrame*> byLabel;
    for (const auto& o : output)
        byLabel.emplace (FrameCount::labelOf (o.time, countFps, o.time.dropFrame), &o);

    double sum = 0.0, sumSq = 0.0;
    int stats = 0;
    for (const auto& f : source.frames)
    {
        if (first.count (f.run) == 0)
            continue;
        const double from = first.at (f.run) + settleFrames * frame;
        const double to = window[f.run].second - 2.0 * frame;
        const double ideal = f.start * sampleRate;

        int found = 0;
        double error = 0.0;
        auto [lo, hi] = byLabel.equal_range (f.label);
        for (auto it = lo; it != hi; ++it)
            if (std::abs ((double) it->second->first - ideal) < 0.5 * frame * sampleRate)
            {
                ++found;
                error = (double) it->second->first - ideal;
            }

        if (found > 0 && j.firstLockFrames.count (f.run) == 0 && f.start >= first.at (f.run) - frame)
        {
            j.firstLockFrames[f.run] = (f.start - first.at (f.run)) / frame;
            j.firstError[f.run] = error;
        }
        if (f.start < from || f.start > to)
            continue;
        ++j.judged;
        if (found == 0)
            ++j.missing;
        if (std::getenv ("FOLLOW_DEBUG") != nullptr && (found != 1 || std::abs (error) > 0.002 * sampleRate))
            std::printf ("  master frame %lld at %.4f s (roll %d): found %d, error %.1f samples\n", (long long) f.label, f.start, f.run, found,
                         error);
        if (found > 1)
            ++j.doubled;
        if (found == 1 && f.start >= statsFrom)
        {
            const double ms = error / sampleRate * 1000.0;
            sum += ms;
            sumSq += ms * ms;
            j.maxMs = std::max (j.maxMs, std::abs (ms));
            ++stats;
        }
    }

    // Frames the output wrote inside a judged stretch that are no master frame of it.
    std::multimap<std::pair<int, int64_t>, double> masterStart;
    for (const auto& f : source.frames)
        masterStart.emplace (std::make_pair (f.run, f.label), f.start);
    for (const auto& o : output)
    {
        const double t = (double) o.first / sampleRate;
        for (const auto& [run, w] : window)
            if (first.count (run) && t >= first.at (run) + settleFrames * frame && t <= w.second - 2.0 * frame)
            {
                bool matches = false;
                auto [lo, hi] = masterStart.equal_range ({ run, FrameCount::labelOf (o.time, countFps, o.time.dropFrame) });
                for (auto it = lo; it != hi; ++it)
                    matches = matches || std::abs (it->second - t) < 0.5 * frame;
                if (! matches)
                    ++j.wrong;
            }
    }
    if (stats > 0)
    {
        j.meanMs = sum / stats;
        j.sdMs = std::sqrt (std::max (0.0, sumSq / stats - j.meanMs * j.meanMs));
    }
    return j;
}

struct RateCase
{
    const char* name;
    int rateCode;
    double fps;
    double expectedRate;
};

class FollowRates : public ::testing::TestWithParam<RateCase>
{
};

// Every rate, with +-2 ms of jitter and a little loss: the count runs on, each frame
// near the ideal line, and 29.97 / 23.976 told from 30 / 24 by the measured speed.
TEST_P (FollowRates, FollowsJitteredCodeAtItsRate)
{
    const auto& c = GetParam();
    sim::MtcSource source (c.rateCode, c.fps, 7);
    source.jitter = 0.002;
    source.latency = 0.003;
    source.lossRate = 0.01;
    source.roll (FrameCount::labelOf ({ 1, 0, 0, 0 }, source.countFps(), c.rateCode == 2), 1.0, 40.0);
    const auto run = follow (source, 40.0, 256);
    const auto& output = run.frames;
    const auto j = judge (source, output, c.fps, 4, 20.0);
    std::printf ("[%s] judged %d, missing %d, doubled %d, wrong %d; after 20 s: mean %.4f ms, sd %.4f ms, max %.3f ms; rate %.3f\n",
                 c.name, j.judged, j.missing, j.doubled, j.wrong, j.meanMs, j.sdMs, j.maxMs, run.rate);
    EXPECT_GT (j.judged, (int) (35 * c.fps));
    EXPECT_EQ (j.missing, 0);
    EXPECT_EQ (j.doubled, 0);
    EXPECT_EQ (j.wrong, 0);
    EXPECT_LT (j.sdMs, 0.1);
    EXPECT_NEAR (run.rate, c.expectedRate, 1e-6);
    EXPECT_EQ (run.allocations, 0);
    EXPECT_EQ (run.locks, 0);
}

INSTANTIATE_TEST_SUITE_P (Rates, FollowRates,
                          ::testing::Values (RateCase { "fps24", 0, 24.0, 24.0 }, RateCase { "fps23_976", 0, 24000.0 / 1001.0, 24000.0 / 1001.0 },
                                             RateCase { "fps25", 1, 25.0, 25.0 }, RateCase { "fps29_97df", 2, 30000.0 / 1001.0, 30000.0 / 1001.0 },
                                             RateCase { "fps29_97", 3, 30000.0 / 1001.0, 30000.0 / 1001.0 }, RateCase { "fps30", 3, 30.0, 30.0 }),
                          [] (const auto& param) { return std::string (param.param.name); });

// Loopback: this program's own MIDI Time Code, made from LTC played forwards and
// backwards, followed: the LTC that comes out carries each input frame's time from
// the sample that frame began on at the input (in the direction of play), so the two
// directions' conventions of where a sequence's time sits agree.
TEST (FollowLoopback, OwnMidiTimeCodeFollowedBothWays)
{
    using namespace testsignals;
    for (const bool backwards : { false, true })
    {
        SCOPED_TRACE (backwards ? "backwards" : "forwards");
        LtcSignalOptions o;
        o.rate = Rate::fps25;
        o.start = { 1, 0, 0, 0 };
        o.numFrames = 400;
        o.leadingSilence = 4800;
        auto signal = makeLtc (o);
        if (backwards)
            signal = reversed (signal);

        PluginProjectAudioProcessor reader;
        testharness::Harness harness (reader);
        harness.prepare (sampleRate, 256);
        harness.run (signal.samples, testharness::fixedBlocks (256));
        ASSERT_GT (harness.recording.midi.size(), 1000u);

        PluginProjectAudioProcessor follower;
        follower.setRateAndBufferSizeDetails (sampleRate, 256);
        follower.prepareToPlay (sampleRate, 256);
        follower.setGeneratorMode (PluginProjectAudioProcessor::GeneratorMode::followMtc);
        follower.setMtcInputClock (1.0, 0.0);
        ASSERT_TRUE (follower.startGenerator (0, 0, 0, 0));
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        OutputDecoder decoder;
        size_t next = 0;
        const auto& events = harness.recording.midi;
        for (int64_t at = 0; at < (int64_t) signal.samples.size(); at += 256)
        {
            for (; next < events.size() && events[next].sample < at + 256; ++next)
                follower.getMtcInput().push (events[next].bytes.data(), (int) events[next].bytes.size(), (double) events[next].sample);
            buffer.clear();
            {
                const juce::ScopedLock lock (follower.getCallbackLock());
                follower.processBlock (buffer, midi);
            }
            decoder.write (buffer.getReadPointer (0), 256);
        }
        follower.stopGenerator();

        std::map<int64_t, int64_t> startOf;   // label -> first sample, at the input
        for (const auto& f : signal.frames)
            startOf[FrameCount::labelOf (f.time, 25, false)] = f.firstSample;
        int matched = 0;
        double worst = 0.0;
        const int64_t codeEnd = std::max (signal.frames.front().lastSample, signal.frames.back().lastSample);
        for (const auto& out : decoder.frames)
        {
            const auto it = startOf.find (FrameCount::labelOf (out.time, 25, false));
            if (it == startOf.end() && out.first >= codeEnd - 1920)
                continue;   // run on past the code's end, before the stop is known
            if (out.first < events[9].sample)
                continue;   // stationary code of the full message the reader starts with
            ASSERT_NE (it, startOf.end()) << out.time.toString();
            worst = std::max (worst, std::abs ((double) (out.first - it->second)));
            ++matched;
        }
        std::printf ("loopback %s: %d frames, worst %.0f samples from the input's frame\n", backwards ? "backwards" : "forwards", matched,
                     worst);
        EXPECT_GT (matched, 380);
        EXPECT_LE (worst, 4.0);
    }
}

// MIDI Time Code from a MIDI input device comes in the MIDI buffer the host hands to
// processBlock, placed by JUCE's timestamps a block after it arrived: followed the
// same, a block earlier than where it sits in the buffer.
TEST (FollowHostMidi, FollowsMidiTimeCodeInTheHostsBuffer)
{
    sim::MtcSource source (1, 25.0, 2);
    source.roll (FrameCount::labelOf ({ 5, 0, 0, 0 }, 25, false), 1.0, 6.0);
    const int block = 256;
    PluginProjectAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, block);
    processor.prepareToPlay (sampleRate, block);
    processor.setGeneratorMode (PluginProjectAudioProcessor::GeneratorMode::followMtc);
    ASSERT_TRUE (processor.startGenerator (0, 0, 0, 0));
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    OutputDecoder decoder;
    size_t next = 0;
    long allocations = 0;
    for (int64_t at = 0; at < (int64_t) (6.0 * sampleRate); at += block)
    {
        midi.clear();
        for (; next < source.messages.size() && source.messages[next].arrival * sampleRate < (double) (at + block); ++next)
        {
            const auto& m = source.messages[next];
            midi.addEvent (m.bytes.data(), (int) m.bytes.size(), (int) (std::llround (m.arrival * sampleRate) - at));
        }
        buffer.clear();
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            callcounter::CountScope counting;
            processor.processBlock (buffer, midi);
            allocations += callcounter::allocations;
        }
        decoder.write (buffer.getReadPointer (0), block);
    }
    processor.stopGenerator();
    EXPECT_EQ (allocations, 0);

    int timed = 0;
    for (const auto& f : source.frames)
    {
        if (f.start < 0.5)
            continue;
        const auto label = f.label;
        const auto it = std::find_if (decoder.frames.begin(), decoder.frames.end(),
                                      [label] (const OutputFrame& o) { return FrameCount::labelOf (o.time, 25, false) == label; });
        if (it == decoder.frames.end() || f.start > 5.8)
            continue;
        EXPECT_NEAR ((double) it->first, f.start * sampleRate - block, 1.0) << it->time.toString();
        ++timed;
    }
    EXPECT_GT (timed, 120);
}

// A session: rolls, a locate while rolling, reverse play, a stop with a full message,
// varispeed, the quarter frames gone for a while, with jitter and lost messages. The
// count is continuous within every roll, locks within 4 frames of a roll's first
// complete sequence (2 after a locate while rolling), a full message parks the output
// on its frame for the freewheel time, and the quarter frames stopping parks it on
// its last.
TEST (FollowSession, FollowsLocatesReverseStopsAndVarispeed)
{
    sim::MtcSource source (1, 25.0, 11);
    source.jitter = 0.002;
    source.latency = 0.002;
    source.lossRate = 0.02;
    auto label = [] (int h, int m, int s) { return FrameCount::labelOf ({ h, m, s, 0 }, 25, false); };
    struct Step
    {
        const char* what;
        bool locateWhileRolling;
    };
    std::vector<Step> rolls;
    source.pause (0.3);
    source.roll (label (1, 0, 0), 1.0, 20.0);
    rolls.push_back ({ "roll", false });
    source.roll (label (2, 0, 0), 1.0, 10.0);
    rolls.push_back ({ "locate while rolling", true });
    source.roll (label (2, 0, 10), -1.0, 5.0);
    rolls.push_back ({ "reverse", false });
    const double stopAt = source.now();
    source.stop (2.0);
    source.roll (label (1, 30, 0), 1.05, 10.0);
    rolls.push_back ({ "after a stop, 1.05x", false });
    const double pauseAt = source.now();
    source.pause (3.0);
    source.roll (label (1, 30, 0), 0.95, 10.0);
    rolls.push_back ({ "after the quarter frames stopped, 0.95x", false });
    source.roll (label (3, 0, 0), 1.0, 6.0);
    rolls.push_back ({ "locate while rolling", true });

    const auto run = follow (source, source.now() + 1.0, 256, 1.0);
    const auto j = judge (source, run.frames, 25.0, 4);
    std::printf ("session: judged %d, missing %d, doubled %d, wrong %d; mean %.4f ms, sd %.4f ms, max %.3f ms\n", j.judged, j.missing,
                 j.doubled, j.wrong, j.meanMs, j.sdMs, j.maxMs);
    EXPECT_GT (j.judged, 1400);
    EXPECT_EQ (j.missing, 0);
    EXPECT_EQ (j.doubled, 0);
    EXPECT_EQ (j.wrong, 0);
    EXPECT_EQ (run.allocations, 0);
    EXPECT_EQ (run.locks, 0);

    for (int r = 1; r <= (int) rolls.size(); ++r)
    {
        const auto& step = rolls[(size_t) r - 1];
        ASSERT_TRUE (j.firstLockFrames.count (r)) << step.what;
        std::printf ("  roll %d (%s): first right frame %.2f frames after the first sequence\n", r, step.what, j.firstLockFrames.at (r));
        EXPECT_LE (j.firstLockFrames.at (r), step.locateWhileRolling ? 2.0 : 4.0) << step.what;
    }

    // Parked: the stop's frame repeats for the freewheel second, then silence.
    auto framesBetween = [&run] (double from, double to) {
        std::vector<Timecode> times;
        for (const auto& o : run.frames)
            if ((double) o.first / sampleRate >= from && (double) o.first / sampleRate < to)
                times.push_back (o.time);
        return times;
    };
    for (const auto& [at, what] : { std::make_pair (stopAt, "full message"), std::make_pair (pauseAt, "quarter frames stopped") })
    {
        const auto parked = framesBetween (at + 0.2, at + 0.9);
        ASSERT_GE (parked.size(), 15u) << what;
        for (const auto& t : parked)
            EXPECT_EQ (t, parked.front()) << what;
        EXPECT_TRUE (framesBetween (at + 1.3, at + 2.0).empty()) << what;
    }
    EXPECT_EQ (framesBetween (stopAt + 0.2, stopAt + 0.9).front(), FrameCount::timecodeOf (source.stops.front(), 25, false));
}

// Speed changes while rolling, the count running on through them (each change meets
// the follower in the middle of its averaging).
TEST (FollowSession, FollowsSpeedChangesWhileRolling)
{
    sim::MtcSource source (1, 25.0, 9);
    source.jitter = 0.002;
    source.lossRate = 0.01;
    int64_t label = FrameCount::labelOf ({ 4, 0, 0, 0 }, 25, false);
    for (const double speed : { 1.0, 1.03, 0.97, 1.0 })
    {
        source.roll (label, speed, 20.0 / speed);   // 500 frames each, the rhythm unbroken
        label += 500;
    }
    const auto run = follow (source, source.now(), 256);
    if (std::getenv ("FOLLOW_DEBUG") != nullptr)
        for (const auto& o : run.frames)
            if (o.first > 60.0 * sampleRate && o.first < 60.5 * sampleRate)
                std::printf ("  out %s at %.4f\n", o.time.toString().c_str(), (double) o.first / sampleRate);
    const auto j = judge (source, run.frames, 25.0, 4);
    std::printf ("speed changes: judged %d, missing %d, doubled %d, wrong %d; mean %.4f ms, sd %.4f ms, max %.3f ms\n", j.judged, j.missing,
                 j.doubled, j.wrong, j.meanMs, j.sdMs, j.maxMs);
    EXPECT_GT (j.judged, 1950);
    EXPECT_EQ (j.missing, 0);
    EXPECT_EQ (j.doubled, 0);
    EXPECT_EQ (j.wrong, 0);
    EXPECT_LT (j.maxMs, 5.0);
}

// The phase after every restart: a master that stops and rolls again from the same
// place (a DAW on the JACK clock, no jitter) gets its frames from the same sample
// every time, whatever the block boundaries; with +-2 ms of jitter the first frame
// lands near it too. The spread of the first frame's error over the restarts is
// printed.
TEST (FollowSession, RestartPhaseRepeats)
{
    for (const double jitter : { 0.0, 0.002 })
    {
        sim::MtcSource source (1, 25.0, 5);
        source.jitter = jitter;
        const int restarts = 6;
        for (int i = 0; i < restarts; ++i)
        {
            source.pause (0.5 + 0.0371 * i);   // block boundaries fall elsewhere each time
            source.roll (FrameCount::labelOf ({ 1, 0, 0, 0 }, 25, false), 1.0, 3.0);
            source.stop (1.7);
        }
        const auto run = follow (source, source.now(), 256, 0.5, 100);
        const auto j = judge (source, run.frames, 25.0, 4);
        EXPECT_EQ (j.missing, 0);
        EXPECT_EQ (j.wrong, 0);
        double lo = 1e9, hi = -1e9;
        for (int r = 1; r <= restarts; ++r)
        {
            ASSERT_TRUE (j.firstError.count (r));
            lo = std::min (lo, j.firstError.at (r));
            hi = std::max (hi, j.firstError.at (r));
        }
        std::printf ("restart phase, jitter +-%.0f ms: first frame %.1f .. %.1f samples from the line over %d restarts\n", jitter * 1000.0, lo,
                     hi, restarts);
        if (jitter == 0.0)
            EXPECT_LE (hi - lo, 2.0);   // +-1 sample
        else
            EXPECT_LE (hi - lo, 0.0025 * sampleRate);
    }
}

// An hour of 25 fps code with +-2 ms of jitter and lost messages: not one frame
// skipped or doubled, the frame starts within the target of the ideal line.
TEST (FollowSession, AnHourOfJitteredCode)
{
    sim::MtcSource source (1, 25.0, 3);
    source.jitter = 0.002;
    source.latency = 0.002;
    source.lossRate = 0.01;
    source.roll (FrameCount::labelOf ({ 10, 0, 0, 0 }, 25, false), 1.0, 3600.0);
    const auto run = follow (source, 3600.0, 256);
    const auto j = judge (source, run.frames, 25.0, 4, 20.0);
    std::printf ("an hour: judged %d, missing %d, doubled %d, wrong %d; after 20 s: mean %.4f ms, sd %.4f ms, max %.3f ms\n", j.judged,
                 j.missing, j.doubled, j.wrong, j.meanMs, j.sdMs, j.maxMs);
    EXPECT_GT (j.judged, 3599 * 25);
    EXPECT_EQ (j.missing, 0);
    EXPECT_EQ (j.doubled, 0);
    EXPECT_EQ (j.wrong, 0);
    EXPECT_LT (j.sdMs, 0.1);
    EXPECT_EQ (run.allocations, 0);
}
}   // namespace
