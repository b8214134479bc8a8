// Reads the front panel's display labels off a screenshot, the way the end-to-end
// script needs it: it renders the shipped layout headless with the same engine, font
// and label code as the app, puts each candidate text into the label, and finds the
// candidate whose rendering matches the screenshot's pixels.
//
//   display_reader locate SHOT.png WINX WINY
//       prints "X Y": where the panel's origin lies in the screenshot, found by
//       matching the timecode label's start-up text "00:00:00:00" near the window.
//   display_reader tc SHOT.png X Y FROM TO FPS      (timecodes FROM..TO at FPS)
//   display_reader bounds ID
//       prints "x y w h" of the control with that component ID (or "tab:N" for the
//       N-th tab button) in panel coordinates, for clicking it.
//   display_reader fps SHOT.png X Y
//   display_reader dbfs SHOT.png X Y
//       prints the share of pixels that differ from the best candidate, then the candidate;
//       exits 1 when nothing matches within 1 % of the label's pixels.

#include "Timecode.h"
#include "ui/EmbeddedResources.h"
#include "ui/PluginUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <optional>

namespace
{
struct Match
{
    juce::String text;
    double differing = 1.0;
};

class PanelRenderer
{
public:
    PanelRenderer()
    {
        // Lay the panel out as the application shows it: with the settings tab (its
        // content stays empty here).
        ui.runsInStandaloneApp = true;
        ui.createSettingsComponent = nullptr;
        ui.ParseXmlUI (resources::textForIdentifier ("MainUI_xml"));
        if (ui.tabs != nullptr)
            ui.tabs->setTabBarDepth (30);
        if (ui.getWidth() == 0)
            ui.setSize (1024, 512);
    }

    juce::Label* label (const juce::String& id) { return PluginUI::findById (ui.labels, id); }

    std::optional<juce::Rectangle<int>> boundsOf (const juce::String& id)
    {
        juce::Component* c = nullptr;
        if (id.startsWith ("tab:") && ui.tabs != nullptr)
            c = ui.tabs->getTabbedButtonBar().getTabButton (id.fromFirstOccurrenceOf (":", false, false).getIntValue());
        else
            c = findDeep (ui, id);
        if (c == nullptr)
            return std::nullopt;
        return ui.getLocalArea (c, c->getLocalBounds());
    }

    juce::Rectangle<int> areaOf (juce::Label& l) { return ui.getLocalArea (&l, l.getLocalBounds()); }

    juce::Image render (juce::Label& l, const juce::String& text)
    {
        l.setText (text, juce::dontSendNotification);
        return ui.createComponentSnapshot (areaOf (l), true, 1.0f);
    }

private:
    static juce::Component* findDeep (juce::Component& parent, const juce::String& id)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getComponentID() == id)
                return child;
            if (auto* found = findDeep (*child, id))
                return found;
        }
        return nullptr;
    }

    PluginUI ui;
};

// Share of pixels that differ by more than a small tolerance in any channel.
double difference (const juce::Image& shot, juce::Point<int> origin, const juce::Image& candidate)
{
    const juce::Image::BitmapData a (shot, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (candidate, juce::Image::BitmapData::readOnly);
    int differing = 0;
    for (int y = 0; y < candidate.getHeight(); ++y)
        for (int x = 0; x < candidate.getWidth(); ++x)
        {
            const int sx = origin.x + x, sy = origin.y + y;
            if (sx < 0 || sy < 0 || sx >= shot.getWidth() || sy >= shot.getHeight())
            {
                ++differing;
                continue;
            }
            const auto p = a.getPixelColour (sx, sy), q = b.getPixelColour (x, y);
            if (std::abs (p.getRed() - q.getRed()) > 24 || std::abs (p.getGreen() - q.getGreen()) > 24
                || std::abs (p.getBlue() - q.getBlue()) > 24)
                ++differing;
        }
    return (double) differing / (double) (candidate.getWidth() * candidate.getHeight());
}

Match best (PanelRenderer& panel, const juce::Image& shot, juce::Point<int> panelOrigin, const juce::String& id,
            const juce::StringArray& candidates)
{
    Match result;
    auto* l = panel.label (id);
    if (l == nullptr)
        return result;
    const auto at = panelOrigin + panel.areaOf (*l).getPosition();
    for (const auto& text : candidates)
    {
        const double d = difference (shot, at, panel.render (*l, text));
        if (d < result.differing)
            result = { text, d };
    }
    return result;
}

juce::StringArray timecodes (const juce::String& from, const juce::String& to, int fps)
{
    auto frameOf = [fps] (const juce::String& t)
    {
        const auto parts = juce::StringArray::fromTokens (t, ":", "");
        return ((parts[0].getIntValue() * 60 + parts[1].getIntValue()) * 60 + parts[2].getIntValue()) * fps + parts[3].getIntValue();
    };
    juce::StringArray out;
    for (int f = frameOf (from); f <= frameOf (to); ++f)
        out.add (Timecode { f / (3600 * fps), (f / (60 * fps)) % 60, (f / fps) % 60, f % fps }.toString());
    return out;
}

int report (const Match& m)
{
    std::printf ("%.4f %s\n", m.differing, m.text.toRawUTF8());
    return m.differing <= 0.01 ? 0 : 1;
}

int run (const juce::StringArray& args)
{
    if (args.size() == 2 && args[0] == "bounds")
    {
        PanelRenderer panel;
        const auto r = panel.boundsOf (args[1]);
        if (! r)
            return 1;
        std::printf ("%d %d %d %d\n", r->getX(), r->getY(), r->getWidth(), r->getHeight());
        return 0;
    }
    if (args.size() < 4)
    {
        std::fprintf (stderr, "usage: display_reader locate|tc|fps|dbfs SHOT.png X Y [FROM TO FPS]\n");
        return 2;
    }
    const auto shot = juce::ImageFileFormat::loadFrom (juce::File (args[1]));
    if (! shot.isValid())
    {
        std::fprintf (stderr, "display_reader: cannot load %s\n", args[1].toRawUTF8());
        return 2;
    }
    const juce::Point<int> origin (args[2].getIntValue(), args[3].getIntValue());
    PanelRenderer panel;

    if (args[0] == "locate")
    {
        auto* l = panel.label ("lbl_TC");
        if (l == nullptr)
            return 2;
        const auto reference = panel.render (*l, "00:00:00:00");
        const auto offset = panel.areaOf (*l).getPosition();
        for (int dy = 0; dy <= 80; ++dy)
            for (int dx = 0; dx <= 20; ++dx)
                if (difference (shot, origin + juce::Point<int> (dx, dy) + offset, reference) <= 0.01)
                {
                    std::printf ("%d %d\n", origin.x + dx, origin.y + dy);
                    return 0;
                }
        std::fprintf (stderr, "display_reader: the panel was not found near %d,%d\n", origin.x, origin.y);
        return 1;
    }
    if (args[0] == "tc" && args.size() >= 7)
        return report (best (panel, shot, origin, "lbl_TC", timecodes (args[4], args[5], args[6].getIntValue())));
    if (args[0] == "fps")
        return report (best (panel, shot, origin, "lbl_FPS", { "", "24 FPS", "25 FPS", "30 FPS", "30 Drop" }));
    if (args[0] == "dbfs")
    {
        juce::StringArray levels;
        for (int tenths = 0; tenths <= 720; ++tenths)
            levels.add (juce::String::formatted ("%.1f", -tenths / 10.0));
        levels.add ("");
        return report (best (panel, shot, origin, "lbl_dBFS", levels));
    }
    std::fprintf (stderr, "display_reader: unknown command %s\n", args[0].toRawUTF8());
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    // Rendering needs no display; keep JUCE away from whatever X server is around.
    ::setenv ("DISPLAY", "unix:/nonexistent-tachyframe-display", 1);
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    return run (args);
}
