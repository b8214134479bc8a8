// The audio thread runs processBlock (under the callback lock, as the host does) while
// the message thread starts and stops the generator, flips the MTC type and reads the
// display state. Run under ThreadSanitizer this proves the shared state is race-free;
// in a normal build it checks that nothing breaks: the display always shows a valid
// timecode and every MIDI message is well-formed.

#include "LtcAudioThread.h"
#include "LtcSignal.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

TEST (Concurrency, GeneratorAndMtcTypeChangesWhileAudioRuns)
{
    testsignals::LtcSignalOptions o;
    o.rate = testsignals::Rate::fps30;
    o.numFrames = 30 * 4;
    const auto signal = testsignals::makeLtc (o);

    PluginProjectAudioProcessor processor;
    constexpr int blockSize = 128;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    std::atomic<long> badMessages { 0 };
    LtcAudioThread audio (processor, signal.samples, blockSize, [&] (const juce::MidiBuffer& midi)
    {
        for (const auto m : midi)
        {
            const bool quarter = m.numBytes == 2 && m.data[0] == 0xF1;
            const bool full = m.numBytes == 10 && m.data[0] == 0xF0 && m.data[9] == 0xF7;
            if (! (quarter || full) || m.samplePosition < 0 || m.samplePosition >= blockSize)
                ++badMessages;
        }
    });

    // At least three seconds, and long enough on a busy machine for both threads to
    // have done real work.
    const auto start = juce::Time::getMillisecondCounter();
    juce::Random random (11);
    long reads = 0;
    auto enough = [&]
    {
        const auto elapsed = juce::Time::getMillisecondCounter() - start;
        return elapsed > 30000 || (elapsed > 3000 && reads > 100 && audio.blocks() > 100);
    };
    while (! enough())
    {
        switch (random.nextInt (5))
        {
            case 0: processor.generatorRateIndex = random.nextInt (4); processor.startGenerator (random.nextInt (24), 59, 59, 20); break;
            case 1: processor.stopGenerator(); break;
            case 2: processor.sendFullFrameMtc = ! processor.sendFullFrameMtc.load(); break;
            default:
            {
                const auto t = processor.getDisplayTime();
                const int h = t.hours, m = t.minutes, s = t.seconds, f = t.frames;
                EXPECT_TRUE (h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60 && f >= 0 && f < 30)
                    << h << ":" << m << ":" << s << ":" << f;
                EXPECT_GE (processor.detectedFps.load(), 0);
                EXPECT_TRUE (processor.mtcRateCode >= 0 && processor.mtcRateCode <= 3);
                EXPECT_LE (processor.getLastFrameLevel(), 0.0);
                ++reads;
                break;
            }
        }
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    audio.stop();
    EXPECT_GT (audio.blocks(), 100);
    EXPECT_GT (reads, 100);
    EXPECT_EQ (badMessages.load(), 0);
}

// The panel reads the time while the audio thread publishes frame after frame. Across
// minute, hour and day boundaries, where most fields change at once, every read must be
// one of the times written: a mix of two (11:59:59:29 between 10:59:59:29 and
// 11:00:00:00) is a time the code never carried. The sequence is chosen so that a mix
// of any two neighbours is not itself in it.
TEST (Concurrency, DisplayTimeIsNeverAMixOfTwoFrames)
{
    using Time = PluginProjectAudioProcessor::DisplayTime;
    const std::vector<Time> written { { 10, 59, 59, 28 }, { 10, 59, 59, 29 }, { 11, 0, 0, 0 }, { 5, 14, 59, 29 },
                                      { 5, 15, 0, 0 }, { 23, 59, 59, 29 }, { 0, 0, 0, 0 } };

    PluginProjectAudioProcessor processor;
    processor.publishDisplayTime (0, 0, 0, 0);

    std::atomic<bool> stop { false };
    std::atomic<long> writes { 0 };
    std::thread audio ([&]
    {
        for (size_t i = 0; ! stop.load (std::memory_order_relaxed); i = (i + 1) % written.size())
        {
            const auto& t = written[i];
            processor.publishDisplayTime (t.hours, t.minutes, t.seconds, t.frames);
            writes.fetch_add (1, std::memory_order_relaxed);
        }
    });

    long reads = 0, mixed = 0;
    Time firstMix;
    const auto start = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - start < 1500 || writes.load() < 100000)
    {
        const auto t = processor.getDisplayTime();
        if (std::find (written.begin(), written.end(), t) == written.end() && mixed++ == 0)
            firstMix = t;
        ++reads;
        if (juce::Time::getMillisecondCounter() - start > 30000)
            break;
    }
    stop = true;
    audio.join();

    EXPECT_EQ (mixed, 0) << "of " << reads << " reads; first: " << firstMix.hours << ":" << firstMix.minutes << ":"
                         << firstMix.seconds << ":" << firstMix.frames;
    EXPECT_GT (reads, 1000);
    EXPECT_GT (writes.load(), 1000);

    // The separate fields follow the last write too.
    const auto last = processor.getDisplayTime();
    EXPECT_EQ (processor.tcHours.load(), last.hours);
    EXPECT_EQ (processor.tcFrames.load(), last.frames);
}
