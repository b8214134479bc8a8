// A label with a ChangedTextRepainter must look exactly as a plain label after any
// run of text changes, while repainting only what its new text changed.

#include "WidgetTestSupport.h"

#include "ui/EmbeddedResources.h"
#include "widgets/ChangedTextRepainter.h"

#include <gtest/gtest.h>

namespace
{
using widgettest::RepaintLog;

struct Panel : juce::Component
{
    juce::Label label;
    // Not owned here: setCachedComponentImage takes over the object and deletes it with the
    // component, so the pointer stays usable as long as the panel lives.
    RepaintLog* log = nullptr;

    Panel()
    {
        setBounds (0, 0, 940, 260);
        setVisible (true);   // a hidden component passes no repaint on
        label.setBounds (20, 20, 900, 220);
        label.setColour (juce::Label::backgroundColourId, juce::Colour (0xFF202020));
        label.setColour (juce::Label::textColourId, juce::Colour (0xFFE01010));
        label.setOpaque (true);
        addAndMakeVisible (label);
        log = new RepaintLog (*this);
        setCachedComponentImage (log);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF404044)); }
};

// What a window shows: painted in full once, then only where repaints asked.
struct Screen
{
    // Held by reference, so the panel has to outlive its Screen.
    Panel& panel;
    juce::Image image { juce::Image::ARGB, 940, 260, true };

    explicit Screen (Panel& p) : panel (p)
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        // Drops whatever was logged during setup, so that from here on the list holds only
        // repaints caused by later changes.
        panel.log->areas.clear();
    }

    void update()
    {
        for (auto area : panel.log->areas)
        {
            // Each area gets a new Graphics because reduceClipRegion only ever shrinks the clip;
            // with a shared one, a second separate area would be clipped away.
            juce::Graphics g (image);
            g.reduceClipRegion (area);
            panel.paintEntireComponent (g, true);
        }
        panel.log->areas.clear();
    }
};

// Returns a count instead of a yes or no, so a failure shows how much of the picture is stale.
// Both images must have the same size.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

juce::Font displayFont (bool segmentFont)
{
    juce::Font font = segmentFont ? juce::Font (resources::typeface ("LCD7segment.ttf")) : juce::Font();
    font.setHeight (162.0f);
    return font;
}

struct Case
{
    const char* name;
    bool segmentFont;
    juce::Justification justification;
    // Applied in order to one label, so each text is tested as a change from the one before,
    // including to and from an empty text.
    std::vector<const char*> texts;
};

const Case cases[] = {
    { "running code, seven-segment face", true, juce::Justification::left,
      { "00:59:59:23", "00:59:59:24", "01:00:00:00", "01:00:00:01", "01:00:00:02", "23:59:59:29", "00:00:00:00" } },
    // Proportional letters, centred: a change of one letter moves the others.
    { "proportional face, centred", false, juce::Justification::centred,
      { "01:11:11:11", "01:11:11:18", "01:11:48:00", "WW:WW:WW:WW", "ii:ii:ii:ii", "iW:iW:iW:iW", "1:2", "11:22", "", "07:07:07:07" } },
};
} // namespace

TEST (ChangedTextRepainter, ScreenMatchesAPlainLabelAfterEveryChange)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Panel panel;
        panel.label.setFont (displayFont (c.segmentFont));
        panel.label.setJustificationType (c.justification);
        ChangedTextRepainter::attachTo (panel.label);
        Screen screen (panel);

        // This panel gets no repainter and is rendered in full for every text, which makes it the
        // reference picture.
        Panel plain;
        plain.label.setFont (displayFont (c.segmentFont));
        plain.label.setJustificationType (c.justification);

        for (auto* text : c.texts)
        {
            SCOPED_TRACE (text);
            panel.label.setText (text, juce::dontSendNotification);
            // Only the logged areas are redrawn, so a pixel of the previous text that no repaint
            // covered stays in the image and is counted below.
            screen.update();
            plain.label.setText (text, juce::dontSendNotification);
            EXPECT_EQ (differingPixels (screen.image, widgettest::render (plain)), 0);
        }
    }
}

TEST (ChangedTextRepainter, ALastDigitChangeRepaintsLittleMoreThanThatDigit)
{
    Panel panel;
    panel.label.setFont (displayFont (true));
    panel.label.setText ("01:00:00:00", juce::dontSendNotification);
    ChangedTextRepainter::attachTo (panel.label);
    panel.label.setText ("01:00:00:01", juce::dontSendNotification);   // first change: learns the layout
    // Forgets the repaints of the setup and of the first change, leaving just the change from 1 to
    // 2 to measure.
    panel.log->areas.clear();

    panel.label.setText ("01:00:00:02", juce::dontSendNotification);

    const auto area = panel.log->areas.getBounds();
    // Needed before the width check, which an empty area would pass although nothing was
    // repainted.
    ASSERT_FALSE (area.isEmpty());
    // The log is in panel coordinates. The label is 900 wide and ends at x 920, so the area must
    // be narrower than 150 and start to the right of 470.
    EXPECT_LT (area.getWidth(), panel.label.getWidth() / 6);
    EXPECT_GT (area.getX(), panel.label.getRight() - panel.label.getWidth() / 2);
}

TEST (ChangedTextRepainter, OtherChangesRepaintTheWholeLabel)
{
    struct Change
    {
        const char* name;
        // prepare runs before the log is cleared and apply after it, so only repaints caused by
        // apply are judged.
        std::function<void (juce::Label&)> prepare, apply;
    };
    const auto nothing = [] (juce::Label&) {};
    const Change changes[] = {
        { "text of another length", nothing, [] (juce::Label& l) { l.setText ("1:00:00:02", juce::dontSendNotification); } },
        { "font", nothing, [] (juce::Label& l) { l.setFont (displayFont (false)); } },
        { "colour", nothing, [] (juce::Label& l) { l.setColour (juce::Label::textColourId, juce::Colours::green); } },
        // A hidden label hears of no text change.
        { "shown after its text changed while hidden",
          [] (juce::Label& l)
          {
              l.setVisible (false);
              l.setText ("01:00:00:09", juce::dontSendNotification);
          },
          [] (juce::Label& l) { l.setVisible (true); } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        Panel panel;
        panel.label.setFont (displayFont (true));
        panel.label.setText ("01:00:00:00", juce::dontSendNotification);
        ChangedTextRepainter::attachTo (panel.label);
        // One ordinary change lets the repainter learn the layout. Without it, a full repaint
        // could come from this being the first change and not from the change under test.
        panel.label.setText ("01:00:00:01", juce::dontSendNotification);

        change.prepare (panel.label);
        panel.log->areas.clear();
        change.apply (panel.label);

        // The logged areas may be in several pieces; together they have to cover the label's whole
        // 900 x 220 rectangle.
        EXPECT_TRUE (panel.log->areas.containsRectangle (panel.label.getBounds()));
    }
}
