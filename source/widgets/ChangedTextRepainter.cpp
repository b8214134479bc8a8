/*
 * Compares the glyphs a label showed last with those of its new text and asks for a repaint of
 * just the region that differs. JUCE calls invalidateAll when the whole label is due for
 * repainting; it lays out the current text, checks it against the remembered state and returns
 * true for a full repaint, or issues a smaller one and returns false. Both outcomes store the new
 * state, because the next comparison starts from it.
 */
#include "ChangedTextRepainter.h"

void ChangedTextRepainter::attachTo (juce::Label& label)
{
    // The label deletes the cached image it had before, so attaching again replaces the repainter
    // and its remembered state.
    label.setCachedComponentImage (new ChangedTextRepainter (label));
}

ChangedTextRepainter::ChangedTextRepainter (juce::Label& l) : label (l) {}

void ChangedTextRepainter::paint (juce::Graphics& g)
{
    // This call bypasses the cached-image slot, so it does not come back here; false keeps the
    // label's own alpha in effect.
    label.paintEntireComponent (g, false);
}

bool ChangedTextRepainter::Layout::operator== (const Layout& other) const
{
    return font == other.font && area == other.area && justification == other.justification
           && maxLines == other.maxLines && minimumHorizontalScale == other.minimumHorizontalScale;
}

ChangedTextRepainter::Layout ChangedTextRepainter::currentLayout() const
{
    // The same arithmetic as the look-and-feel's label drawing.
    auto& lf = label.getLookAndFeel();
    Layout layout;
    layout.font = lf.getLabelFont (label);
    layout.area = lf.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    layout.justification = label.getJustificationType();
    // Whole lines that fit, but at least one: an area 50 high with a font of 20 gives 2, an area
    // 15 high gives 1.
    layout.maxLines = juce::jmax (1, (int) ((float) layout.area.getHeight() / layout.font.getHeight()));
    layout.minimumHorizontalScale = label.getMinimumHorizontalScale();
    return layout;
}

juce::GlyphArrangement ChangedTextRepainter::arrange (const juce::String& text, const Layout& layout) const
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (layout.font, text, (float) layout.area.getX(), (float) layout.area.getY(),
                          (float) layout.area.getWidth(), (float) layout.area.getHeight(), layout.justification,
                          layout.maxLines, layout.minimumHorizontalScale);
    return glyphs;
}

void ChangedTextRepainter::remember (const juce::String& text, const Layout& layout, juce::GlyphArrangement glyphs)
{
    shownText = text;
    shownLayout = layout;
    shownGlyphs = std::move (glyphs);
    known = true;
}

bool ChangedTextRepainter::invalidateAll()
{
    const auto text = label.getText();
    const auto layout = currentLayout();

    // Unchanged text means the repaint has some other cause, so it must stay a full one. An open
    // editor or another child also rules out the glyph comparison.
    const bool textOnly = known && text != shownText && layout == shownLayout && ! label.isBeingEdited()
                          && label.getNumChildComponents() == 0;
    if (! textOnly)
    {
        remember (text, layout, arrange (text, layout));
        return true;
    }

    auto glyphs = arrange (text, layout);
    // Glyphs are paired by index, so the counts must match. With no glyphs there is nothing to
    // compare and the whole label is repainted.
    if (glyphs.getNumGlyphs() != shownGlyphs.getNumGlyphs() || glyphs.getNumGlyphs() == 0)
    {
        remember (text, layout, std::move (glyphs));
        return true;
    }

    juce::Rectangle<float> changed;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& now = glyphs.getGlyph (i);
        const auto& before = shownGlyphs.getGlyph (i);
        if (now.getCharacter() == before.getCharacter() && now.getBounds() == before.getBounds())
            continue;
        // The old box is included as well, so that the pixels of a glyph that shrank or moved away
        // are cleared.
        for (auto bounds : { now.getBounds(), before.getBounds() })
            changed = changed.isEmpty() ? bounds : changed.getUnion (bounds);
    }
    remember (text, layout, std::move (glyphs));

    // Edge smoothing reaches a pixel past a glyph's box; two cover any rounding.
    const auto area = changed.expanded (2.0f).getSmallestIntegerContainer().getIntersection (label.getLocalBounds());
    // A repaint with an area arrives at invalidate, not here, so this does not recurse.
    if (! area.isEmpty())
        label.repaint (area);
    return false;
}
