#pragma once

// Makes a juce::Label repaint only the characters its new text changes.
//
// juce::Label::setText repaints the whole label. For a large display whose text
// changes many times a second and mostly in its last one or two characters (a
// running timecode), that is several times the pixels that actually change. This
// object sits in the label's cached-image slot, where every repaint of the label
// passes: when the text has changed, is laid out the same way and gives the same
// number of glyphs, it turns the whole-label repaint into one of the glyphs whose
// character or place changed (old and new), and paints the label as usual. Every
// other repaint (a new font, colour, size, editing, a text of another length) stays
// a repaint of the whole label.
//
// It keeps no image: painting is the label's own, so what is shown is exactly what
// the label would show without it.

#include <juce_gui_basics/juce_gui_basics.h>

class ChangedTextRepainter : public juce::CachedComponentImage
{
public:
    // Installs a repainter on the label, which owns it from then on.
    static void attachTo (juce::Label&);

    explicit ChangedTextRepainter (juce::Label&);

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    // Called when the label or one of its parents is hidden or taken off its parent.
    // A hidden label hears of no text change, so what it last showed is unknown.
    void releaseResources() override { known = false; }

private:
    // How the label lays its text out; glyph places compare only under the same one.
    struct Layout
    {
        juce::Font font;
        juce::Rectangle<int> area;
        juce::Justification justification { juce::Justification::left };
        int maxLines = 1;
        float minimumHorizontalScale = 0.0f;

        bool operator== (const Layout&) const;
    };

    Layout currentLayout() const;
    juce::GlyphArrangement arrange (const juce::String& text, const Layout&) const;
    void remember (const juce::String& text, const Layout&, juce::GlyphArrangement);

    juce::Label& label;
    juce::String shownText;
    Layout shownLayout;
    juce::GlyphArrangement shownGlyphs;
    bool known = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangedTextRepainter)
};
