// The audio thread runs processBlock (under the callback lock, as the host does) while
// the message thread starts and stops the generator, flips the MTC type and reads the
// display state. Run under ThreadSanitizer this proves the shared state is race-free;
// in a normal build it checks that nothing breaks: the display always shows a valid
// timecode and every MIDI message is well-formed.

#include "LtcAudioThread.h"
#include "LtcSignal.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (Concurrency, GeneratorAndMtcTypeChangesWhileAudioRuns)
{
    TestSignals::LtcSignalOptions o;
    o.rate = TestSignals::Rate::fps30;
    o.numFrames = 30 * 4;
    const auto signal = TestSignals::makeLtc (o);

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
                const int h = processor.tcHours, m = processor.tcMinutes, s = processor.tcSeconds, f = processor.tcFrames;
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
