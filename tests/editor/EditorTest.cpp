// The front panel controller: display refresh rules against a processor whose state
// the test sets, control reports turned into processor commands, start-offset entry.

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ui/PluginUI.h"
#include "widgets/KelDialogWindow.h"
#include "widgets/KelVuMeter2.h"

#include "LtcSignal.h"
#include "MtcMessages.h"
#include "MtcTimeline.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace
{
class Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        editor = std::make_unique<PluginProjectAudioProcessorEditor> (processor);
        editor->stopTimer();   // refreshes are stepped by hand
        ui = editor->getPluginUI();
        ASSERT_NE (ui, nullptr);
    }

    void TearDown() override
    {
        processor.stopGenerator();
        editor.reset();
    }

    juce::String label (const char* id) const
    {
        auto* l = PluginUI::findById (ui->labels, id);
        return l != nullptr ? l->getText() : juce::String ("<missing>");
    }

    juce::TextEditor& field() const { return *PluginUI::findById (ui->textEditors, "fld_StartOffset"); }

    void setTimecode (int h, int m, int s, int f, int fps, int code, double level)
    {
        processor.publishDisplayTime (h, m, s, f);
        processor.detectedFps = fps;
        processor.mtcRateCode = code;
        processor.lastFrameLevel = level;
    }

    PluginProjectAudioProcessor processor;
    std::unique_ptr<PluginProjectAudioProcessorEditor> editor;
    PluginUI* ui = nullptr;
};
} // namespace

TEST_F (Editor, FirstRefreshShowsTheStartState)
{
    editor->timerCallback();
    EXPECT_EQ (label ("lbl_TC"), "00:00:00:00");
    EXPECT_EQ (label ("lbl_FPS"), "");
    EXPECT_EQ (label ("lbl_dBFS"), "-72.0");
    EXPECT_EQ (editor->getMeterLevel(), 0.0f);
}

TEST_F (Editor, RateAndLevelTexts)
{
    struct Case { int fps, code; double level; const char* rate; const char* dB; float target; };
    const Case cases[] = {
        { 25, 1, -3.0, "25 FPS", "-3.0", 0.7079458f },
        { 30, 2, -0.04, "30 Drop", "-0.0", 0.9954054f },
        { 24, 0, -80.0, "24 FPS", "-72.0", 0.0f },
        { 30, 3, -std::numeric_limits<double>::infinity(), "30 FPS", "-72.0", 0.0f },
        { 0, 0, 2.5, "30 FPS", "0.0", 1.3335214f },   // no rate yet: the label keeps its text
    };

    int frame = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        setTimecode (1, 2, 3, frame++, c.fps, c.code, c.level);
        editor->timerCallback();
        EXPECT_EQ (label ("lbl_TC"), juce::String::formatted ("01:02:03:%02d", frame - 1));
        EXPECT_EQ (label ("lbl_FPS"), c.rate);
        EXPECT_EQ (label ("lbl_dBFS"), c.dB);
        if (c.target > 0.0f)
        {
            EXPECT_NEAR (editor->getMeterLevel(), c.target, 1e-4);
        }
    }
}

// Without an audio device the rate label says so until one opens; then it shows what
// it showed before, and the rate once one is known.
TEST_F (Editor, RateLabelSaysWhenThereIsNoAudioDevice)
{
    bool deviceOpen = false;
    editor->audioDeviceIsOpen = [&] { return deviceOpen; };
    editor->timerCallback();
    EXPECT_EQ (label ("lbl_FPS"), PluginProjectAudioProcessorEditor::noAudioDeviceText);

    setTimecode (1, 0, 0, 1, 25, 1, -3.0);   // code read before the device went
    editor->timerCallback();
    EXPECT_EQ (label ("lbl_FPS"), PluginProjectAudioProcessorEditor::noAudioDeviceText);

    deviceOpen = true;
    editor->timerCallback();
    EXPECT_EQ (label ("lbl_FPS"), "25 FPS");

    deviceOpen = false;
    editor->timerCallback();
    EXPECT_EQ (label ("lbl_FPS"), PluginProjectAudioProcessorEditor::noAudioDeviceText);
    processor.detectedFps = 0;
    deviceOpen = true;
    editor->timerCallback();
    EXPECT_EQ (label ("lbl_FPS"), "25 FPS");   // no rate now: what it showed before
}

// While MIDI Time Code freewheels after the code stops, the rate label says so in its
// own width; when the freewheel time has run out it shows the plain rate again.
TEST_F (Editor, RateLabelShowsTheFreewheel)
{
    using namespace testsignals;
    struct Case
    {
        Rate rate;
        const char* locked;
        const char* freewheel;
    };
    const Case cases[] = { { Rate::fps25, "25 FPS", "25 FW" }, { Rate::fps30df, "30 Drop", "30 Drop FW" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.freewheel);
        PluginProjectAudioProcessor p;
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.setFreewheelSeconds (1.0);
        PluginProjectAudioProcessorEditor panel (p);
        panel.stopTimer();
        auto* shown = PluginUI::findById (panel.getPluginUI()->labels, "lbl_FPS");
        ASSERT_NE (shown, nullptr);

        LtcSignalOptions o;
        o.rate = c.rate;
        o.start = { 1, 0, 0, 0 };
        o.numFrames = (int) (framesPerSecond (c.rate) * 3);
        auto signal = makeLtc (o);
        const auto codeEnd = signal.frames.back().lastSample;
        appendSilence (signal, 3 * 48000);

        // The label after a refresh at the start of each block.
        std::vector<std::pair<int64_t, juce::String>> texts;
        testharness::Harness harness (p);
        harness.prepare (48000.0, 512);
        harness.run (signal.samples, testharness::fixedBlocks (512), [&] (int64_t blockStart) {
            panel.timerCallback();
            texts.emplace_back (blockStart, shown->getText());
        });

        auto textAt = [&] (double secondsAfterCodeEnd) {
            const auto sample = codeEnd + (int64_t) (secondsAfterCodeEnd * 48000.0);
            auto it = std::lower_bound (texts.begin(), texts.end(), sample, [] (const auto& t, int64_t s) { return t.first < s; });
            return it != texts.end() ? it->second : juce::String ("<past the end>");
        };
        EXPECT_EQ (textAt (-0.5), c.locked);
        EXPECT_EQ (textAt (0.2), c.freewheel);
        EXPECT_EQ (textAt (0.8), c.freewheel);
        EXPECT_EQ (textAt (1.5), c.locked);

        // The longest text fits the label as the layout sizes it.
        const auto& font = shown->getFont();
        EXPECT_LE (font.getStringWidthFloat (c.freewheel) + (float) shown->getBorderSize().getLeftAndRight(),
                   (float) shown->getWidth());
    }
}

// Following MIDI Time Code, the panel shows the incoming time and rate (29.97 told from
// 30 by the measured speed), and the rate text fits its label.
TEST_F (Editor, FollowingMtcShowsTheIncomingTimeAndRate)
{
    struct Case
    {
        int rateCode;
        double fps;
        const char* shown;
    };
    for (const auto& c : { Case { 1, 25.0, "25 MTC" }, Case { 3, 30000.0 / 1001.0, "29.97 MTC" }, Case { 3, 30.0, "30 MTC" },
                           Case { 2, 30000.0 / 1001.0, "29.97 Drop" } })
    {
        SCOPED_TRACE (c.shown);
        PluginProjectAudioProcessor p;
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.setGeneratorMode (PluginProjectAudioProcessor::GeneratorMode::followMtc);
        PluginProjectAudioProcessorEditor panel (p);
        panel.stopTimer();
        auto* shown = PluginUI::findById (panel.getPluginUI()->labels, "lbl_FPS");
        auto* time = PluginUI::findById (panel.getPluginUI()->labels, "lbl_TC");
        ASSERT_NE (shown, nullptr);
        ASSERT_NE (time, nullptr);

        testharness::Harness harness (p);
        harness.prepare (48000.0, 512);
        ASSERT_TRUE (p.startGenerator (0, 0, 0, 0));
        p.setMtcInputClock (1.0, 0.0);   // arrivals in samples
        const int fps = c.rateCode == 1 ? 25 : 30;
        const int64_t start = FrameCount::labelOf ({ 1, 0, 0, 0 }, fps, c.rateCode == 2);
        const double quarter = 48000.0 / (4.0 * c.fps);
        int64_t sent = 0;
        std::vector<float> left, right;
        const int blocks = (int) (4.0 * 48000.0 / 512.0);
        for (int b = 0; b < blocks; ++b)
        {
            for (; (double) sent * quarter < (b + 1) * 512.0; ++sent)
            {
                const auto tc = FrameCount::timecodeOf (start + (sent - sent % 8) / 4, fps, c.rateCode == 2);
                const uint8_t qf[2] = { Mtc::quarterFrameStatus, Mtc::quarterFrameData ((int) (sent % 8), tc, c.rateCode) };
                p.getMtcInput().push (qf, 2, (double) sent * quarter);
            }
            harness.runSilentCapture (512, testharness::fixedBlocks (512), left, right);
        }
        panel.timerCallback();
        EXPECT_EQ (shown->getText(), c.shown);
        // The time coming in at the end of the last block.
        const auto expected = FrameCount::timecodeOf (start + (int64_t) std::floor ((double) (blocks * 512) / (4.0 * quarter)), fps, c.rateCode == 2);
        EXPECT_EQ (time->getText(), juce::String (expected.toString()));
        EXPECT_LE (shown->getFont().getStringWidthFloat (c.shown) + (float) shown->getBorderSize().getLeftAndRight(), (float) shown->getWidth());
        p.stopGenerator();
    }
}

// When LTC stops the labels keep their texts and the meter falls by the release factor.
TEST_F (Editor, MeterFallsWhenTheFrameStaysTheSame)
{
    setTimecode (0, 0, 1, 5, 25, 1, 0.0);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->getMeterLevel(), 1.0f);

    for (float expected : { 0.8576959f, 0.7356423f, 0.6309573f })
    {
        editor->timerCallback();
        EXPECT_NEAR (editor->getMeterLevel(), expected, 1e-5);
        EXPECT_EQ (label ("lbl_TC"), "00:00:01:05");
        EXPECT_EQ (label ("lbl_dBFS"), "0.0");
    }
}

// A jump that lands on the same frame number shows at once: the code may stay parked
// there, and the panel must not keep the old time.
TEST_F (Editor, JumpToTheSameFrameNumberShowsTheNewTime)
{
    setTimecode (0, 0, 1, 5, 25, 1, 0.0);
    editor->timerCallback();
    setTimecode (5, 0, 0, 5, 25, 1, 0.0);
    editor->timerCallback();
    EXPECT_EQ (label ("lbl_TC"), "05:00:00:05");
    editor->timerCallback();
    EXPECT_EQ (label ("lbl_TC"), "05:00:00:05");
}

TEST_F (Editor, ControlReportsDriveTheProcessor)
{
    ui->onValueChanged ("", "btn_MTC_Type", 1.0);
    EXPECT_TRUE (processor.sendFullFrameMtc.load());
    ui->onValueChanged ("", "btn_MTC_Type", 0.0);
    EXPECT_FALSE (processor.sendFullFrameMtc.load());

    ui->onValueChanged ("", "cmb_GenFPS", 4.0);
    EXPECT_EQ (processor.generatorRateIndex.load(), 3);
    ui->onValueChanged ("", "cmb_GenFPS", 1.0);
    EXPECT_EQ (processor.generatorRateIndex.load(), 0);

    ui->onValueChanged ("", "something_else", 1.0);
    EXPECT_EQ (processor.generatorRateIndex.load(), 0);
}

TEST_F (Editor, GenerateUsesTheNormalisedStartOffset)
{
    field().setText ("2.15.12", juce::dontSendNotification);
    ui->onValueChanged ("", "btn_Generate", 1.0);
    EXPECT_EQ (field().getText(), "00:02:15:12");
    EXPECT_TRUE (processor.isGenerating.load());

    ui->onValueChanged ("", "btn_Generate", 0.0);
    EXPECT_FALSE (processor.isGenerating.load());

    // An empty field starts at 00:00:00:00 and stays empty.
    field().setText ("", juce::dontSendNotification);
    ui->onValueChanged ("", "btn_Generate", 1.0);
    EXPECT_TRUE (processor.isGenerating.load());
    EXPECT_EQ (field().getText(), "");
}

TEST_F (Editor, ReturnAndFocusLossNormaliseTheField)
{
    field().setText ("10", juce::dontSendNotification);
    ASSERT_TRUE (field().onReturnKey != nullptr);
    field().onReturnKey();
    EXPECT_EQ (field().getText(), "00:00:00:10");

    field().setText ("", juce::dontSendNotification);
    ASSERT_TRUE (field().onFocusLost != nullptr);
    field().onFocusLost();
    EXPECT_EQ (field().getText(), "00:00:00:00");
}

// The panel's message box exists from the start, hidden inside the panel, and goes
// before the panel does.
TEST_F (Editor, DialogWindowIsAHiddenChildOfThePanel)
{
    auto* dialog = editor->getDialogWindow();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getParentComponent(), ui);
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_FALSE (dialog->draggable);
    EXPECT_EQ (dialog->getTransform(), juce::AffineTransform::scale (1.25f));
    EXPECT_EQ (dialog->findColour (juce::AlertWindow::backgroundColourId).getARGB(), 0xFA1A1010u);

    struct Watch : juce::ComponentListener
    {
        void componentBeingDeleted (juce::Component& c) override { parentAtDeletion = c.getParentComponent(); deleted = true; }
        juce::Component* parentAtDeletion = nullptr;
        bool deleted = false;
    } watch;
    dialog->addComponentListener (&watch);
    editor.reset();
    EXPECT_TRUE (watch.deleted);
    EXPECT_EQ (watch.parentAtDeletion, ui);   // the panel was still there
}

// In the running app the refresh is what replaces a decoder that noise has left unable
// to lock: a burst of sign changes at every sample inside running code stalls libltc
// when it reads the input itself (the conditioned reader hears through such a burst).
class EditorWithStalledDecoder : public Editor, public ::testing::WithParamInterface<bool> {};

TEST_P (EditorWithStalledDecoder, OneRefreshRenewsIt)
{
    const bool refresh = GetParam();
    testsignals::LtcSignalOptions o;
    o.rate = testsignals::Rate::fps25;
    o.numFrames = 25 * 8;
    o.start = { 1, 0, 0, 0 };
    auto signal = testsignals::makeLtc (o);
    const size_t glitchAt = 48000 * 3;
    for (size_t i = 0; i < 24000; ++i)
        signal.samples[glitchAt + i] = (i & 1) ? 1.0f : -1.0f;

    processor.setConditionedReading (false);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    auto feed = [&] (size_t from, size_t to)
    {
        for (size_t pos = from; pos < to; pos += 256)
        {
            const int n = (int) std::min<size_t> (256, to - pos);
            buffer.setSize (2, n, false, false, true);
            buffer.copyFrom (0, 0, signal.samples.data() + pos, n);
            buffer.copyFrom (1, 0, signal.samples.data() + pos, n);
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (buffer, midi);
        }
    };

    const size_t stalledBy = glitchAt + 48000 * 2;
    feed (0, stalledBy);
    ASSERT_TRUE (processor.isDecoderStalled());
    EXPECT_EQ (processor.tcSeconds.load(), 2);   // nothing read since the burst

    if (refresh)
        editor->timerCallback();
    EXPECT_EQ (processor.isDecoderStalled(), ! refresh);

    feed (stalledBy, signal.samples.size());
    editor->timerCallback();
    if (refresh)
        EXPECT_TRUE (label ("lbl_TC").startsWith ("01:00:07:")) << label ("lbl_TC");
    else
        EXPECT_TRUE (label ("lbl_TC").startsWith ("01:00:02:")) << label ("lbl_TC");
}

INSTANTIATE_TEST_SUITE_P (Refresh, EditorWithStalledDecoder, ::testing::Bool(),
                          [] (const auto& testInfo) { return testInfo.param ? "Refreshed" : "NotRefreshed"; });

TEST_F (Editor, ScalesThePanelToTheWindow)
{
    editor->setSize (512, 512);
    const auto t = ui->getTransform();
    EXPECT_FLOAT_EQ (t.mat00, 0.5f);
    EXPECT_FLOAT_EQ (t.mat11, 0.5f);
}

namespace
{
// Counts the repaint requests of one component: JUCE passes every repaint of a
// component to its cached image, with or without a window.
struct RepaintCounter : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}
    int count = 0;
};
} // namespace

// A refresh repaints only the labels whose text changed and the meter when its level did.
TEST_F (Editor, RefreshRepaintsOnlyWhatChanged)
{
    std::map<juce::String, RepaintCounter*> counters;
    auto watch = [&] (juce::Component* c, const char* id)
    {
        ASSERT_NE (c, nullptr) << id;
        auto counter = std::make_unique<RepaintCounter>();
        counters[id] = counter.get();
        c->setCachedComponentImage (counter.release());
    };
    watch (PluginUI::findById (ui->labels, "lbl_TC"), "lbl_TC");
    watch (PluginUI::findById (ui->labels, "lbl_FPS"), "lbl_FPS");
    watch (PluginUI::findById (ui->labels, "lbl_dBFS"), "lbl_dBFS");
    watch (PluginUI::findById (ui->vuMeters, "vuMeter"), "vuMeter");

    auto repaints = [&]
    {
        std::map<juce::String, int> r;
        for (auto& [id, counter] : counters)
        {
            r[id] = counter->count;
            counter->count = 0;
        }
        return r;
    };
    using Counts = std::map<juce::String, int>;

    // No signal: the first refresh writes the start texts, then nothing changes.
    editor->timerCallback();
    repaints();
    editor->timerCallback();
    EXPECT_EQ (repaints(), (Counts { { "lbl_TC", 0 }, { "lbl_FPS", 0 }, { "lbl_dBFS", 0 }, { "vuMeter", 0 } }));

    // A new frame at a known rate and level: every part changes once.
    setTimecode (1, 0, 0, 1, 25, 1, -3.0);
    editor->timerCallback();
    EXPECT_EQ (repaints(), (Counts { { "lbl_TC", 1 }, { "lbl_FPS", 1 }, { "lbl_dBFS", 1 }, { "vuMeter", 1 } }));

    // The next frame at the same rate and level: only the time and the meter.
    setTimecode (1, 0, 0, 2, 25, 1, -3.0);
    editor->timerCallback();
    const auto next = repaints();
    EXPECT_EQ (next.at ("lbl_TC"), 1);
    EXPECT_EQ (next.at ("lbl_FPS"), 0);
    EXPECT_EQ (next.at ("lbl_dBFS"), 0);
}
