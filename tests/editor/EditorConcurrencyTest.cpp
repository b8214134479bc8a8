// The front panel on the message thread while the audio thread runs processBlock on
// live LTC: refreshes read the display state, the controls flip the MTC type, change
// the generator rate and start and stop the generator with a typed offset. Under
// ThreadSanitizer this proves the state the two threads share is race-free; in any
// build the panel always shows a valid timecode text.

#include "LtcAudioThread.h"
#include "LtcSignal.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ui/PluginUI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (EditorConcurrency, PanelDrivesAndReadsWhileAudioRuns)
{
    testsignals::LtcSignalOptions o;
    o.rate = testsignals::Rate::fps25;
    o.numFrames = 25 * 4;
    o.start = { 1, 0, 0, 0 };
    const auto signal = testsignals::makeLtc (o);

    constexpr int blockSize = 256;
    PluginProjectAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    auto editor = std::make_unique<PluginProjectAudioProcessorEditor> (processor);
    editor->stopTimer();   // refreshes are stepped here, on this (the message) thread
    auto* ui = editor->getPluginUI();
    ASSERT_NE (ui, nullptr);
    auto* field = PluginUI::findById (ui->textEditors, "fld_StartOffset");
    auto* timecode = PluginUI::findById (ui->labels, "lbl_TC");
    ASSERT_NE (field, nullptr);
    ASSERT_NE (timecode, nullptr);

    LtcAudioThread audio (processor, signal.samples, blockSize);

    juce::Random random (5);
    long refreshes = 0;
    const auto start = juce::Time::getMillisecondCounter();
    auto enough = [&]
    {
        const auto elapsed = juce::Time::getMillisecondCounter() - start;
        return elapsed > 30000 || (elapsed > 3000 && refreshes > 100 && audio.blocks() > 100);
    };
    const juce::StringArray offsets { "2.15.12", "10", "", "23:59:59:29", "1.2" };
    while (! enough())
    {
        switch (random.nextInt (6))
        {
            case 0: ui->onValueChanged ("", "btn_MTC_Type", random.nextBool() ? 1.0 : 0.0); break;
            case 1: ui->onValueChanged ("", "cmb_GenFPS", 1.0 + random.nextInt (4)); break;
            case 2:
                field->setText (offsets[random.nextInt (offsets.size())], juce::dontSendNotification);
                ui->onValueChanged ("", "btn_Generate", random.nextBool() ? 1.0 : 0.0);
                break;
            default:
            {
                editor->timerCallback();
                const auto text = timecode->getText();
                EXPECT_TRUE (text.matchesWildcard ("??:??:??:??", false)) << text;
                ++refreshes;
                break;
            }
        }
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    audio.stop();
    processor.stopGenerator();
    editor.reset();
    EXPECT_GT (audio.blocks(), 100);
    EXPECT_GT (refreshes, 100);
}
