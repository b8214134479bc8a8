#include "PluginEditor.h"

#include "PluginProcessor.h"
#include "Timecode.h"
#include "ui/EmbeddedResources.h"
#include "ui/PluginUI.h"
#include "widgets/KelDialogWindow.h"

#include <cmath>

PluginProjectAudioProcessorEditor::PluginProjectAudioProcessorEditor (PluginProjectAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    addActionListener (this);
    // This already calls resized(), which returns early because the panel does not exist yet.
    setSize (designWidth, designHeight);
    MakeUI();
    startTimer (33);
    meterLevel = 0.0f;
    meterRelease = 0.8576959f;

    // Clears listeners left from earlier, so at this point the processor's action messages reach
    // this editor alone.
    processor.removeAllActionListeners();
    processor.addActionListener (this);
}

PluginProjectAudioProcessorEditor::~PluginProjectAudioProcessorEditor()
{
    // Leaves the processor's listener list first, so no message can reach an editor that is partly
    // torn down.
    processor.removeActionListener (this);
    stopTimer();
    dialogWindow.reset();   // before the panel it is a child of
    pluginUI.reset();
}

void PluginProjectAudioProcessorEditor::MakeUI()
{
    pluginUI = std::make_unique<PluginUI>();
    addAndMakeVisible (*pluginUI);

    if (pluginUI->tabs != nullptr)
        pluginUI->tabs->setTabBarDepth (30);

    pluginUI->ParseXmlUI (resources::textForIdentifier ("MainUI_xml"));

    dialogWindow = std::make_unique<KelDialogWindow> (false, false);
    dialogWindow->setTransform (juce::AffineTransform::scale (1.25f));
    dialogWindow->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xFA1A1010));
    pluginUI->addChildComponent (*dialogWindow);

    // Looked up only after ParseXmlUI, since the layout creates the field. A layout without it
    // just goes without this handling.
    if (auto* field = startOffsetField())
    {
        field->onReturnKey = [this] { normaliseStartOffset(); };
        field->onFocusLost = [this] { normaliseStartOffset(); };
    }

    pluginUI->onValueChanged = [this] (const juce::String& productCode, const juce::String& id, double value)
    { handleControlValue (productCode, id, value); };
}

juce::TextEditor* PluginProjectAudioProcessorEditor::startOffsetField() const
{
    return pluginUI != nullptr ? PluginUI::findById (pluginUI->textEditors, "fld_StartOffset") : nullptr;
}

void PluginProjectAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void PluginProjectAudioProcessorEditor::resized()
{
    if (pluginUI == nullptr)
        return;

    // The smaller ratio keeps the panel's proportions and fits it whole: a 2048 x 768 window gives
    // min (2.0, 1.5) = 1.5. The panel keeps its own size in layout units; only the transform
    // scales it.
    const float s = juce::jmin ((float) getWidth() / (float) designWidth, (float) getHeight() / (float) designHeight);
    pluginUI->setTransform (juce::AffineTransform::scale (s));
    pluginUI->centreWithSize (pluginUI->getWidth(), pluginUI->getHeight());
}

void PluginProjectAudioProcessorEditor::actionListenerCallback (const juce::String&) {}

bool PluginProjectAudioProcessorEditor::keyPressed (const juce::KeyPress&, juce::Component*)
{
    // True marks the key as used, so JUCE passes it no further.
    return true;
}

void PluginProjectAudioProcessorEditor::handleControlValue (const juce::String&, const juce::String& controlID, double value)
{
    if (controlID == "btn_About")
    {
        makerWebPage.launchInDefaultBrowser();
    }
    else if (controlID == "btn_MTC_Type")
    {
        processor.sendFullFrameMtc = value > 0.0;
    }
    else if (controlID == "cmb_GenFPS")
    {
        // The box counts from 1 and the rate table from 0, so 4 becomes index 3, 29.97 fps.
        // startGenerator limits the index to 0..3 and reads it only when it starts free-running
        // code, so a change here leaves a running generator as it is.
        processor.generatorRateIndex = (int) (value - 1.0);
    }
    else if (controlID == "btn_Generate")
    {
        if (value > 0.0)
        {
            // A missing or empty field starts the generator at 00:00:00:00.
            int hours = 0, minutes = 0, seconds = 0, frames = 0;
            if (auto* field = startOffsetField())
            {
                auto text = field->getText();
                if (text.isNotEmpty())
                {
                    ParseTimecodeText (text, hours, minutes, seconds, frames);
                    field->setText (text, juce::dontSendNotification);
                }
            }
            // The start time counts only in free run; in the jam modes the processor ignores these
            // four numbers.
            processor.startGenerator (hours, minutes, seconds, frames);
        }
        else
        {
            processor.stopGenerator();
        }
    }
}

void PluginProjectAudioProcessorEditor::normaliseStartOffset()
{
    if (auto* field = startOffsetField())
    {
        auto text = field->getText();
        int hours = 0, minutes = 0, seconds = 0, frames = 0;
        // Unlike the Generate button, this also parses empty text, with zeros as the incoming
        // values.
        ParseTimecodeText (text, hours, minutes, seconds, frames);
        field->setText (text, juce::dontSendNotification);
    }
}

void PluginProjectAudioProcessorEditor::timerCallback()
{
    // The refresh also replaces a decoder that noise has left unable to lock.
    processor.renewStalledDecoder();

    if (pluginUI == nullptr)
        return;

    float target = 0.0f;
    // One consistent time: the four fields read apart could mix two frames at a
    // minute or hour boundary.
    const auto time = processor.getDisplayTime();

    // The rate, and while MIDI Time Code runs on without code "FW" in place of "FPS"
    // ("30 Drop FW" for drop frame). Checked on every refresh, as a freewheel begins
    // and ends while the shown frame stays the same. Until a rate is known the label
    // keeps its text.
    // Without an audio device nothing moves: the rate label says why, until one opens,
    // and then shows what it showed before (or the rate, once one is known).
    const bool noDevice = audioDeviceIsOpen && ! audioDeviceIsOpen();
    if (noDevice != showingNoDevice)
    {
        showingNoDevice = noDevice;
        lastShownRate = -1;
        if (auto* rate = PluginUI::findById (pluginUI->labels, "lbl_FPS"))
        {
            if (noDevice)
                rateTextBeforeNoDevice = rate->getText();
            rate->setText (noDevice ? juce::String (noAudioDeviceText) : rateTextBeforeNoDevice, juce::dontSendNotification);
        }
    }

    const int fps = processor.detectedFps.load();
    // While following MIDI Time Code the rate shown is the incoming code's, with 29.97
    // and 23.976 told from 30 and 24 by its measured speed.
    const double followRate = processor.getFollowRate();
    if (followRate > 0.0 && ! showingNoDevice)
    {
        const bool drop = processor.mtcRateCode.load() == 2;
        const int shown = 1000 + (int) std::lround (followRate * 100.0) * 2 + (drop ? 1 : 0);
        if (shown != lastShownRate)
        {
            lastShownRate = shown;
            const bool whole = std::abs (followRate - std::round (followRate)) < 0.001;
            if (auto* rate = PluginUI::findById (pluginUI->labels, "lbl_FPS"))
                rate->setText ((whole ? juce::String ((int) std::lround (followRate)) : juce::String (followRate, 2)) + (drop ? " Drop" : " MTC"),
                               juce::dontSendNotification);
        }
    }
    else if (fps > 23 && ! showingNoDevice)
    {
        const bool freewheel = processor.getMtcState() == PluginProjectAudioProcessor::MtcState::freewheel;
        const bool drop = processor.mtcRateCode.load() == 2;
        const int shown = fps * 4 + (drop ? 2 : 0) + (freewheel ? 1 : 0);
        if (shown != lastShownRate)
        {
            lastShownRate = shown;
            if (auto* rate = PluginUI::findById (pluginUI->labels, "lbl_FPS"))
                rate->setText (juce::String (fps) + (drop ? " Drop" : "") + (freewheel ? " FW" : (drop ? "" : " FPS")),
                               juce::dontSendNotification);
        }
    }

    // A jump that lands on the same frame number shows too: with the code parked after
    // it, the panel would otherwise keep the old time for good.
    if (time.frames != lastShownFrame || time != lastShownTime)
    {
        lastShownFrame = time.frames;
        lastShownTime = time;

        if (auto* tc = PluginUI::findById (pluginUI->labels, "lbl_TC"))
            tc->setText (time.toString(), juce::dontSendNotification);

        const double level = processor.getLastFrameLevel();
        if (auto* dBFS = PluginUI::findById (pluginUI->labels, "lbl_dBFS"))
            dBFS->setText (juce::String::formatted ("%.1f", level > -72.0 ? juce::jmin (level, 0.0) : -72.0),
                           juce::dontSendNotification);

        target = level > -72.0 ? (float) std::pow (10.0, level * 0.05) : 0.0f;
    }

    // The meter rises at once and falls by meterRelease per refresh.
    float t = std::abs (target);
    if (! (t > meterLevel))
        t = t + (meterLevel - t) * meterRelease;
    meterLevel = t;

    pluginUI->setValueById ("vuMeter", meterLevel);
}

void PluginProjectAudioProcessorEditor::ParseTimecodeText (juce::String& text, int& hours, int& minutes, int& seconds, int& frames)
{
    parseTypedTimecode (text, hours, minutes, seconds, frames);
}
