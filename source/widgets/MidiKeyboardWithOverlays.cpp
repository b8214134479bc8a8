/*
 * Draws each key in layers and filters mouse events before the base keyboard sees them. A white
 * key gets its gradient first, then the base class drawing, then an overlay and a number; a black
 * key is drawn either here or by the base class, then overlaid. The mouse handlers share noteAt,
 * whose -1 means that no key was hit, to decide what is passed on. Overlays and display flags are
 * read at the time of painting or moving, so changing them shows nothing until the next repaint or
 * move.
 */
#include "MidiKeyboardWithOverlays.h"

MidiKeyboardWithOverlays::MidiKeyboardWithOverlays (juce::MidiKeyboardState& keyboardState,
                                                    juce::KeyboardComponentBase::Orientation keyboardOrientation)
    : juce::MidiKeyboardComponent (keyboardState, keyboardOrientation)
{
    velocityBubble.setColour (juce::BubbleComponent::backgroundColourId, juce::Colours::white);
    // Added without being made visible; showAt in mouseMove brings it up.
    addChildComponent (velocityBubble);
}

MidiKeyboardWithOverlays::~MidiKeyboardWithOverlays() = default;

int MidiKeyboardWithOverlays::noteAt (juce::Point<float> position)
{
    // The right and bottom edges count as outside: on a keyboard 400 wide, x = 399.5 can hit a key
    // and x = 400 gives -1.
    if (! getLocalBounds().toFloat().contains (position))
        return -1;
    return getNoteAndVelocityAtPosition (position).note;
}

float MidiKeyboardWithOverlays::noteNumberFontHeight() const
{
    // Four fifths of the key width, capped at 10: a key 10 wide gives 8, one 16 wide gives 10
    // instead of 12.8. The lower limit keeps the height positive for extremely narrow keys.
    return juce::jlimit (0.1f, 10000.0f, juce::jmin (0.8f * getKeyWidth(), 10.0f));
}

void MidiKeyboardWithOverlays::drawOverlay (int midiNoteNumber, juce::Graphics& g, juce::Colour defaultColour)
{
    // The first entry for a note wins and later ones for the same note are not drawn. Its area is
    // used as given, in the keyboard's coordinates, and is not fitted to the key here.
    for (auto& overlay : overlays)
    {
        if (overlay.note != midiNoteNumber)
            continue;
        // Only the all-zero colour, which a default-constructed juce::Colour has, selects the
        // default. A transparent colour with other channels set, such as 0x00FF0000, is used as it
        // is and paints nothing visible.
        g.setColour (overlay.colour.getARGB() == 0 ? defaultColour : overlay.colour);
        g.fillRect (overlay.area);
        return;
    }
}

void MidiKeyboardWithOverlays::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    // The gradient must come before the base class call, which lays the translucent pressed and
    // hover tints, the separators and the text on top; painted afterwards it would cover them.
    if (customLook)
    {
        const auto white = findColour (juce::MidiKeyboardComponent::whiteNoteColourId);
        g.setGradientFill (juce::ColourGradient (white.darker (0.4f), 0.0f, 0.0f, white, 0.0f, area.getHeight(), false));
        // Leaves a 2 pixel margin on each side, so a key 20 wide is filled from 2 to 18. Keys
        // narrower than 4 get an empty rectangle, not a negative one.
        g.fillRect (area.getX() + 2, area.getY() + 2, juce::jmax (area.getWidth() - 4, 0.0f), juce::jmax (area.getHeight() - 4, 0.0f));
    }

    juce::MidiKeyboardComponent::drawWhiteNote (midiNoteNumber, g, area, isDown, isOver, lineColour, textColour);

    drawOverlay (midiNoteNumber, g, whiteOverlayColour);

    if (showNoteNumbers)
    {
        g.setFont (juce::Font (noteNumberFontHeight()).withHorizontalScale (0.8f));
        g.setColour (textColour);
        // Drawn last, so an overlay cannot hide it. The text box ends 16 pixels above the key's
        // bottom edge, clear of the note name the base class may print there.
        g.drawText (juce::String (midiNoteNumber),
                    juce::Rectangle<float> (area.getX() + 1, area.getY(), area.getWidth() - 1, juce::jmax (area.getHeight() - 16, 0.0f)),
                    juce::Justification::centredBottom, false);
    }
}

void MidiKeyboardWithOverlays::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool isOver, juce::Colour noteFillColour)
{
    // The base class is not called for the custom look, so the pressed and hover tints it would
    // have applied are blended into the fill here.
    if (customLook)
    {
        auto c = noteFillColour;
        if (isDown)
            c = c.overlaidWith (findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId));
        if (isOver)
            c = c.overlaidWith (findColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId));

        g.setColour (c);
        g.fillRoundedRectangle (area, 4.0f);

        if (isDown)
        {
            // A pressed key loses its highlight and gets an outline in the untinted colour
            // instead, which sets it off from the tinted fill.
            g.setColour (noteFillColour);
            g.drawRoundedRectangle (area, 4.0f, 1.0f);
        }
        else
        {
            const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
            juce::Rectangle<float> highlight;
            juce::Point<float> from, to;   // gradient from the key's outer end to its far end
            switch (getOrientation())
            {
                case horizontalKeyboard:
                    // The highlight is centred across the key and stops short of its far end: a
                    // key 20 by 80 gets one 13 wide, starting 3.5 in and 70 long, so the last 10
                    // pixels stay plain.
                    highlight = { x + 0.175f * w, y, juce::jmax (0.65f * w, 0.0f), juce::jmin (juce::jmax (h, 0.0f), 0.875f * h) };
                    from = { x, y };
                    to = { x, y + h };
                    break;
                case verticalKeyboardFacingLeft:
                    // keys point left: the outer end is on the right
                    highlight = { x + 0.125f * w, y + 0.175f * h, juce::jmin (juce::jmax (w, 0.0f), 0.875f * w), juce::jmax (0.65f * h, 0.0f) };
                    from = { x + w, y };
                    to = { x, y };
                    break;
                case verticalKeyboardFacingRight:
                default:
                    highlight = { x, y + 0.175f * h, juce::jmin (juce::jmax (w, 0.0f), 0.875f * w), juce::jmax (0.65f * h, 0.0f) };
                    from = { x, y };
                    to = { x + w, y };
                    break;
            }
            g.setGradientFill (juce::ColourGradient (c, from, c.brighter (0.4f), to, false));
            g.fillRoundedRectangle (highlight, 3.0f);
        }
    }
    else
    {
        juce::MidiKeyboardComponent::drawBlackNote (midiNoteNumber, g, area, isDown, isOver, noteFillColour);
    }

    drawOverlay (midiNoteNumber, g, blackOverlayColour);
}

void MidiKeyboardWithOverlays::mouseMove (const juce::MouseEvent& e)
{
    if (showVelocityBubble)
    {
        const auto note = noteAt (e.position);
        if (note >= 0)
        {
            const auto keyLength = getOrientation() == horizontalKeyboard ? getHeight() : getWidth();
            // On a horizontal keyboard the top pixel row reads 0 and the bottom one 127: with
            // height 101, y = 50 gives 63.5, shown as 63. The length check prevents a division by
            // zero.
            const auto shownVelocity = keyLength > 1 ? (int) ((double) e.getPosition().y * 127 / (keyLength - 1)) : 0;
            juce::AttributedString text;
            text.append (juce::String (shownVelocity));
            text.setJustification (juce::Justification::centred);
            text.setWordWrap (juce::AttributedString::byWord);
            // The bubble goes away after a second or on a click. The final false stops it from
            // deleting itself, which it must not do as a member of this class.
            velocityBubble.showAt (getRectangleForKey (note).getSmallestIntegerContainer(), text, 1000, true, false);
        }
    }
    // Passed on in every case, because the base class tracks the hovered key from these moves.
    juce::MidiKeyboardComponent::mouseMove (e);
}

void MidiKeyboardWithOverlays::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || noteAt (e.position) < 0)
        return;
    juce::MidiKeyboardComponent::mouseDown (e);
}

void MidiKeyboardWithOverlays::mouseDrag (const juce::MouseEvent& e)
{
    // A drag that leaves the keys is withheld from the base class, so the key last pressed stays
    // down until the pointer returns to a key or the button is released.
    if (e.mods.isPopupMenu() || noteAt (e.position) < 0)
        return;
    juce::MidiKeyboardComponent::mouseDrag (e);
}

void MidiKeyboardWithOverlays::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        // The note is -1 when the button is released off the keys, so the callback has to handle
        // that value.
        if (onNoteRightClicked)
            onNoteRightClicked (noteAt (e.position));
        return;
    }
    // There is no position check here, unlike in mouseDown and mouseDrag: a release off the keys
    // must still reach the base class, or the held note would keep sounding.
    juce::MidiKeyboardComponent::mouseUp (e);
}
