// What one frame of running timecode costs the panel to paint, as the window system
// does it: every area a change asked to repaint is cleared in the window's picture
// and painted again. The baseline repaints the whole display (what a plain label
// asks for); the other run paints the areas the panel itself asks for. A drop shadow
// blurred on every paint is the baseline of the kept-picture shadow.
//
// Target: a frame costs at most half of the baseline's paint.

#include <benchmark/benchmark.h>

#include "WidgetTestSupport.h"

#include "ui/EmbeddedResources.h"
#include "ui/PluginUI.h"
#include "widgets/KelDropShadower.h"

namespace
{
using widgettest::RepaintLog;

struct Panel
{
    PluginUI ui;
    RepaintLog* log = nullptr;
    juce::Label* display = nullptr;
    juce::Image window;
    int frame = 0;

    Panel()
    {
        ui.ParseXmlUI (resources::textForIdentifier ("MainUI_xml"));
        ui.setVisible (true);
        display = PluginUI::findById (ui.labels, "lbl_TC");
        log = new RepaintLog (ui);
        ui.setCachedComponentImage (log);
        window = juce::Image (juce::Image::ARGB, ui.getWidth(), ui.getHeight(), true);
    }

    void nextFrame()
    {
        frame = (frame + 1) % (25 * 60);
        display->setText (juce::String::formatted ("01:00:%02d:%02d", frame / 25, frame % 25), juce::dontSendNotification);
    }

    juce::Rectangle<int> displayArea() const { return display->getBoundsInParent() + display->getParentComponent()->getScreenPosition() - ui.getScreenPosition(); }

    void paint (const juce::RectangleList<int>& areas)
    {
        for (auto area : areas)
        {
            window.clear (area);
            juce::Graphics g (window);
            g.reduceClipRegion (area);
            ui.paintEntireComponent (g, true);
        }
    }
};

void TimecodeFrameWholeDisplay (benchmark::State& state)
{
    Panel panel;
    for (auto _ : state)
    {
        panel.nextFrame();
        panel.log->areas.clear();
        panel.paint (juce::RectangleList<int> (panel.displayArea()));
    }
}
BENCHMARK (TimecodeFrameWholeDisplay)->Unit (benchmark::kMicrosecond);

void TimecodeFrameChangedDigits (benchmark::State& state)
{
    Panel panel;
    for (auto _ : state)
    {
        panel.nextFrame();
        panel.paint (panel.log->areas);
        panel.log->areas.clear();
    }
}
BENCHMARK (TimecodeFrameChangedDigits)->Unit (benchmark::kMicrosecond);

struct ShadowScene
{
    juce::Component page, control;
    std::unique_ptr<KelDropShadower> shadow;
    juce::Image image { juce::Image::ARGB, 400, 200, true };

    ShadowScene()
    {
        page.setBounds (0, 0, 400, 200);
        control.setBounds (40, 40, 300, 100);
        page.addAndMakeVisible (control);
        shadow = std::make_unique<KelDropShadower> (control, juce::Colours::black.withAlpha (0.6f), 12,
                                                    juce::Point<int> (4, 6), juce::Path());
    }
};

void ShadowBlurredEveryPaint (benchmark::State& state)
{
    ShadowScene s;
    for (auto _ : state)
    {
        juce::Graphics g (s.image);
        g.setOrigin (s.shadow->getPosition());
        s.shadow->getShadow().drawForPath (g, s.shadow->getShape());
    }
}
BENCHMARK (ShadowBlurredEveryPaint)->Unit (benchmark::kMicrosecond);

void ShadowKeptPicture (benchmark::State& state)
{
    ShadowScene s;
    for (auto _ : state)
    {
        juce::Graphics g (s.image);
        g.setOrigin (s.shadow->getPosition());
        s.shadow->paint (g);
    }
}
BENCHMARK (ShadowKeptPicture)->Unit (benchmark::kMicrosecond);
}   // namespace
