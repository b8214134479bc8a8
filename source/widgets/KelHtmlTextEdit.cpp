/*
 * Renders a small subset of HTML into a read-only text editor and makes its links clickable.
 * appendHtml splits the input into plain text, entities and tags; insertEntity adds single
 * characters, while applyTag changes the current style or inserts line breaks, list marks and
 * pictures. insertPos ties the parts together: it counts the characters accepted so far,
 * appendText places text by it and links store their ranges in it. Text must therefore be counted
 * before it is inserted, and pending text must be flushed before the style changes. The mouse
 * handlers turn a pointer position into a character index and look it up among the links.
 */
#include "KelHtmlTextEdit.h"

#include <cmath>

namespace
{
// The value of attribute name in a tag: the text after the name and "=", inside
// double quotes. The name is matched case-sensitively.
juce::String attributeValue (const juce::String& tag, const juce::String& name)
{
    const int at = tag.indexOf (name);
    if (at < 0)
        return {};
    const int equals = tag.indexOfChar (at + name.length(), '=');
    if (equals < 0)
        return {};
    const int open = tag.indexOfChar (equals + 1, '"');
    // With no double quote in the rest of the tag the value ends at the first space: size=12
    // face=Arial gives 12 for size.
    if (open < 0)
        return tag.substring (equals + 1).trim().upToFirstOccurrenceOf (" ", false, false);
    const int close = tag.indexOfChar (open + 1, '"');
    // A missing closing quote makes the value run to the end of the tag.
    return close < 0 ? tag.substring (open + 1) : tag.substring (open + 1, close);
}

// "RRGGBB" (other characters such as '#' skipped) as an opaque colour.
juce::Colour colourFromHex (const juce::String& value)
{
    // Subtracting 0x01000000 wraps around in 32 bits and fills the alpha byte: FF8000 reads as
    // 0x00FF8000 and becomes 0xFFFF8000. An empty value reads as 0 and gives opaque black.
    return juce::Colour ((juce::uint32) value.getHexValue32() - 0x01000000u);
}

// The character of a numeric entity ("#169"), or 0 when the leading decimal digits
// do not name a Unicode scalar value (none, 0, a surrogate or above U+10FFFF).
juce::juce_wchar numericEntity (const juce::String& name)
{
    juce::int64 code = 0;
    for (int i = 1; i < name.length() && juce::CharacterFunctions::isDigit (name[i]); ++i)
    {
        // The limit is checked after each digit, so a long run of digits ends early and cannot
        // overflow. "#169" goes through 1, 16 and 169; "#x41" has no leading digit and leaves 0.
        code = code * 10 + (name[i] - '0');
        if (code > 0x10FFFF)
            return 0;
    }
    if (code <= 0 || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return (juce::juce_wchar) code;
}

// The text editor keeps its text inside a viewport of its own but offers no accessor for it, so it
// is looked up by type among the children. Callers must handle null.
juce::Viewport* findViewport (juce::TextEditor& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            return viewport;
    return nullptr;
}
} // namespace

KelHtmlTextEdit::KelHtmlTextEdit()
{
    textView = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    textView->setScrollbarsShown (false);
    textView->setMultiLine (true, true);
    textView->setReadOnly (true);
    textView->setPopupMenuEnabled (false);
    textView->setLineSpacing (1.1f);
    textView->setIndents (5, 20);
    textView->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textView->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    textView->setColour (juce::TextEditor::highlightColourId,
                         findColour (juce::TextEditor::backgroundColourId).contrasting());
    textView->setColour (juce::TextEditor::highlightedTextColourId,
                         findColour (juce::TextEditor::highlightColourId).contrasting());
    addAndMakeVisible (*textView);

    // A default that the owner can replace; mouseUp calls whatever is stored here, or nothing when
    // it is empty.
    openWebAddress = [] (const juce::String& url) { juce::URL (url).launchInDefaultBrowser(); };

    // Needs the text view created above, since it clears the view and sets its font and colours.
    Reset (true);
    showLinkTooltips = true;
    mobileStyle = false;
    resized();

    // The pointer is over the text view, not over this component.
    addMouseListener (this, true);
}

KelHtmlTextEdit::~KelHtmlTextEdit()
{
    removeMouseListener (this);
    images.clear();
    // The scroller was given the text view without ownership. Detaching it here means it holds no
    // pointer to the view, whichever of the two is destroyed first.
    scroller.setViewedComponent (nullptr, false);
}

//==============================================================================
void KelHtmlTextEdit::Reset (bool resetStyle)
{
    // The position, the link ranges and the pictures all refer to the text being cleared, so they
    // go together with it; a link kept here would match characters of the next text.
    insertPos = 0;
    links.clear();
    images.clear();
    textView->clear();
    textView->setCaretPosition (0);

    // Without resetStyle the font and colours stay as the last tags left them and carry over into
    // the next appendHtml.
    if (resetStyle)
    {
        fontFace = savedFontFace = "Verdana";
        fontSize = savedFontSize = 18.0f;
        textColour = savedTextColour = juce::Colours::white;
        fontStyle = 0;
        doSetFont();
        textView->setColour (juce::TextEditor::textColourId, juce::Colours::white);
        textView->setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    }
}

void KelHtmlTextEdit::doSetFont()
{
    // A face that is not installed (Verdana on most Linux desktops) would make JUCE
    // fall back to a regular face and drop bold and italic; the default sans-serif
    // face keeps the style visible. JUCE's own placeholders (monospaced, sans, serif)
    // are no family names: JUCE maps them to installed faces itself, so they stay.
    if (installedFaces.isEmpty())
        installedFaces = juce::Font::findAllTypefaceNames();
    const bool placeholder = fontFace == juce::Font::getDefaultMonospacedFontName()
                             || fontFace == juce::Font::getDefaultSansSerifFontName()
                             || fontFace == juce::Font::getDefaultSerifFontName();
    // Only the font handed to the view uses the substitute. fontFace keeps the requested name, so
    // the tags that save and restore it are unaffected. Installed names are compared without
    // regard to case.
    const auto face = placeholder || installedFaces.contains (fontFace, true) ? fontFace
                                                                              : juce::Font::getDefaultSansSerifFontName();
    textView->setFont (juce::Font (face, fontSize, fontStyle));
}

void KelHtmlTextEdit::setTextColour (juce::Colour c)
{
    // Affects only text inserted from now on; the editor keeps the colour of what it already
    // holds. textColour is left untouched, which lets a link change the colour on screen without
    // changing the current one.
    textView->setColour (juce::TextEditor::textColourId, c);
}

void KelHtmlTextEdit::appendText (const juce::String& t)
{
    if (t.isEmpty())
        return;
    // Callers have already added the length of t to insertPos, so the old end of the text is that
    // much further back: with "abc" in the view and two more characters counted, insertPos is 5
    // and the text goes in at 3. Setting the caret also drops a selection made by the user, which
    // the insertion would otherwise replace.
    textView->setCaretPosition (insertPos - t.length());
    textView->insertTextAtCaret (t);
}

//==============================================================================
void KelHtmlTextEdit::appendHtml (const juce::String& htmlIn)
{
    // Every line end becomes '\n': the text view stores "\r\n" as one character, so a
    // CR left before an LF ("\r\r\n") would put the view one character behind insertPos.
    const auto html = htmlIn.replace ("\r\n", "\n").replaceCharacter ('\r', '\n');

    // These flags live for one call, so a tag, an entity or a pre block does not continue into the
    // next appendHtml, whereas the font, colours and insertPos do. For "a<b>c" the loop collects
    // "a", flushes it at '<' in the old style, applies "b" at '>' and collects "c" for the final
    // flush.
    bool inTag = false, tagDone = false, inEntity = false, entityDone = false, preformatted = false;
    juce::String tagText, entityText, pendingText;
    juce::juce_wchar lastChar = 0;

    // Pending text is counted into insertPos as it is accepted; flushing inserts it
    // just before that position.
    auto flush = [&]
    {
        appendText (pendingText);
        pendingText.clear();
    };

    for (auto p = html.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '<')
        {
            flush();
            tagDone = false;
            inTag = true;
            continue;
        }
        // Tested before '&', so an ampersand inside a tag, as in a link's query string, stays part
        // of the tag instead of starting an entity.
        if (inTag)
        {
            if (c != '>')
            {
                tagText += juce::String::charToString (c);
                continue;
            }
            tagDone = true;
            inTag = false;
            if (inEntity)
            {
                entityText += ">";
                continue;
            }
        }
        else if (c == '&')
        {
            flush();
            inEntity = true;
            entityDone = false;
            continue;
        }
        else if (inEntity)
        {
            if (c != ';')
            {
                entityText += juce::String::charToString (c);
                continue;
            }
            entityDone = true;
            inEntity = false;
        }

        // entityDone stays set after the entity has been handled; the emptied entityText is what
        // stops it from being inserted again. The continue swallows the ';', and the tag case
        // below does the same with '>'.
        if (entityDone && entityText.isNotEmpty())
        {
            insertEntity (entityText);
            entityText.clear();
            continue;
        }
        if (tagDone && tagText.isNotEmpty())
        {
            applyTag (tagText, preformatted, lastChar);
            tagText.clear();
            continue;
        }

        // Runs of white space shrink as in a browser. lastChar holds the character as read, not
        // the space it was turned into: in "a\n  b" the line end becomes a space and the two
        // spaces after it are dropped, giving "a b". It survives tags, so in "a <b> b" the second
        // space is dropped too.
        if (! preformatted)
        {
            const bool white = (c == ' ' || c == '\n');
            if (lastChar == '\n' && white)
                continue;
            if (lastChar == ' ' && c == ' ')
                continue;
        }
        pendingText += (! preformatted && c == '\n') ? juce::String (" ") : juce::String::charToString (c);
        lastChar = c;
        ++insertPos;
    }

    flush();
    // The height can only be measured once the last text is in. In mobile style the view is made
    // that tall, so it has to be laid out again after each append.
    contentHeight = textView->getTextHeight();
    if (mobileStyle)
        resized();
}

void KelHtmlTextEdit::insertEntity (const juce::String& name)
{
    juce::juce_wchar ch = 0;
    if (name == "nbsp")       ch = ' ';
    else if (name == "amp")   ch = '&';
    else if (name == "quot")  ch = '"';
    else if (name == "lt")    ch = '<';
    else if (name == "gt")    ch = '>';
    else if (name == "laquo") ch = 0x00AB;
    else if (name == "raquo") ch = 0x00BB;
    else if (name.startsWithChar ('#')) ch = numericEntity (name);

    // An unknown name or an invalid number inserts nothing and leaves insertPos alone.
    if (ch == 0)
        return;
    // lastChar is not involved here, so the white space rule does not apply and "&nbsp;&nbsp;"
    // gives two spaces.
    ++insertPos;
    appendText (juce::String::charToString (ch));
}

void KelHtmlTextEdit::applyTag (const juce::String& tag, bool& preformatted, juce::juce_wchar& lastChar)
{
    // The tag arrives without its angle brackets and the first matching branch wins. Prefixes that
    // end in a space, such as "p ", match a tag with attributes and keep longer names like "pre"
    // out.
    auto starts = [&] (const char* prefix) { return tag.startsWithIgnoreCase (prefix); };
    auto newline = [&] (int count)
    {
        // Counted first, as appendText expects. Setting lastChar to a line end makes appendHtml
        // drop the white space that follows the break.
        insertPos += count;
        appendText (juce::String::repeatedString ("\n", count));
        lastChar = '\n';
    };
    auto containsHeadingLevel = [&] { return tag.containsAnyOf ("1234"); };

    // clang-format off
    if (starts ("br ") || tag == "br")
        newline (1);
    else if (tag == "i" || tag == "em")         { fontStyle |= juce::Font::italic; doSetFont(); }
    else if (tag == "/i" || tag == "/em")       { fontStyle ^= juce::Font::italic; doSetFont(); }
    else if (tag == "b" || tag == "strong")     { fontStyle |= juce::Font::bold; doSetFont(); }
    else if (tag == "/b" || tag == "/strong")   { fontStyle ^= juce::Font::bold; doSetFont(); }
    else if (tag == "u")                        { fontStyle |= juce::Font::underlined; doSetFont(); }
    else if (tag == "/u")                       { fontStyle ^= juce::Font::underlined; doSetFont(); }
    // clang-format on
    else if (starts ("a "))
    {
        // textColour itself does not change during the link; the saved copy is what the closing
        // tag puts back on the view.
        savedTextColour = textColour;
        fontStyle = juce::Font::underlined;
        doSetFont();
        setTextColour (linkColour);
        if (tag.containsIgnoreCase ("href"))
        {
            const int at = tag.indexOfIgnoreCase ("href=");
            currentLink.url = (at >= 0 ? tag.substring (at + 5) : juce::String()).removeCharacters ("\"");
            // The text before the tag has been flushed and counted, so this is the index of the
            // link's first character. With See <a href="intro">this</a> the link starts at 4 and
            // ends at 8.
            currentLink.start = insertPos;
            // Keeps the end from lying before the start until the closing tag sets the real end.
            if (currentLink.end < insertPos)
                currentLink.end = insertPos;
        }
    }
    else if (tag == "/a")
    {
        fontStyle ^= juce::Font::underlined;
        doSetFont();
        setTextColour (savedTextColour);
        currentLink.end = insertPos;
        // If the view was reset between the two tags, the start can lie beyond the new text;
        // pulling it back leaves an empty range, which linkAt never matches.
        if (currentLink.start > insertPos)
            currentLink.start = insertPos;
        links.add (currentLink);
    }
    else if (starts ("font "))
    {
        if (tag.containsIgnoreCase ("size"))
        {
            // Each saved value is a single slot shared by font, small, big, headings, span and
            // pre, so every save replaces the one before it.
            savedFontSize = fontSize;
            // "nan" or "inf" reads as a number but would break the text layout: ignored.
            const float size = attributeValue (tag, "size").getFloatValue();
            if (std::isfinite (size))
                fontSize = size;
            doSetFont();
        }
        if (tag.containsIgnoreCase ("color"))
        {
            savedTextColour = textColour;
            textColour = colourFromHex (attributeValue (tag, "color"));
            setTextColour (textColour);
        }
        if (tag.containsIgnoreCase ("face"))
        {
            savedFontFace = fontFace;
            fontFace = attributeValue (tag, "face");
            doSetFont();
        }
    }
    else if (tag == "/font")
    {
        fontFace = savedFontFace;
        fontSize = savedFontSize;
        doSetFont();
        textColour = savedTextColour;
        setTextColour (textColour);
    }
    else if (tag == "small")                    { savedFontSize = fontSize; fontSize *= 0.75f; doSetFont(); }
    else if (tag == "big")                      { savedFontSize = fontSize; fontSize *= 1.25f; doSetFont(); }
    else if (tag == "/small" || tag == "/big")  { fontSize = savedFontSize; doSetFont(); }
    else if (starts ("li"))
    {
        // 5 is the length of the string inserted below; the two must change together or the link
        // ranges drift away from the text.
        insertPos += 5;
        appendText ("\n  - ");
    }
    else if (starts ("/ul") || starts ("/ol"))
        newline (1);
    else if (starts ("h") && containsHeadingLevel())
    {
        // The digit test above keeps tags such as head and html out of this branch. The size falls
        // by 4 a level: h1 gives 36, h2 gives 32 and h4 gives 24.
        savedFontSize = fontSize;
        fontSize = 40.0f - 4.0f * (float) (tag.getLastCharacter() - '0');
        doSetFont();
    }
    else if (starts ("/h") && containsHeadingLevel())
    {
        fontSize = savedFontSize;
        doSetFont();
        newline (2);
    }
    else if (starts ("p ") || tag == "p" || tag == "/p")
        newline (1);
    else if (starts ("span "))
    {
        if (tag.containsIgnoreCase ("style"))
            parseInlineStyle (attributeValue (tag, "style"));
    }
    else if (starts ("/span"))
    {
        fontSize = savedFontSize;
        textColour = savedTextColour;
        fontFace = savedFontFace;
        // The style flags have no saved copy, so they go back to plain, unlike the size, colour
        // and face.
        fontStyle = 0;
        doSetFont();
        setTextColour (textColour);
    }
    else if (tag == "pre")
    {
        fontStyle = 0;
        savedFontFace = fontFace;
        savedFontSize = fontSize;
        fontFace = juce::Font::getDefaultMonospacedFontName();
        fontSize = 12.0f;
        // Passed by reference from appendHtml, which then keeps spaces and line ends as they are
        // until the closing tag.
        preformatted = true;
        doSetFont();
    }
    else if (tag == "/pre")
    {
        fontSize = savedFontSize;
        fontFace = savedFontFace;
        doSetFont();
        preformatted = false;
    }
    else if (starts ("img "))
        insertImage (tag, lastChar);
}

void KelHtmlTextEdit::parseInlineStyle (const juce::String& style)
{
    // Saved even when the style sets none of them, because the closing span restores all three.
    savedFontSize = fontSize;
    savedTextColour = textColour;
    savedFontFace = fontFace;

    juce::StringArray declarations;
    // Single quotes protect a separator inside a quoted value. "font-size: 14px; color: #FF0000"
    // splits into two declarations and gives size 14 and the colour 0xFFFF0000.
    declarations.addTokens (style, ";", "'");
    for (auto& declaration : declarations)
    {
        juce::StringArray parts;
        parts.addTokens (declaration, ":", "'");
        // Skips the empty piece left by a trailing semicolon or a doubled one.
        if (parts.size() < 2)
            continue;
        const auto name = parts[0].trim();
        const auto value = parts[1].trim();

        if (name == "text-decoration" && value.contains ("underline"))
            fontStyle |= juce::Font::underlined;
        else if (name == "font-weight" && value.contains ("bold"))
            fontStyle |= juce::Font::bold;
        else if (name == "font-size" && value.contains ("px"))
            fontSize = (float) value.replace ("px", "").getIntValue();
        else if (name == "font-family")
            fontFace = value.removeCharacters ("'");
        else if (name == "color")
        {
            textColour = colourFromHex (value.removeCharacters ("#"));
            setTextColour (textColour);
        }
    }
    // Once after the loop is enough for size, face and style together; the colour has already gone
    // to the view on its own.
    doSetFont();
}

void KelHtmlTextEdit::insertImage (const juce::String& tag, juce::juce_wchar& lastChar)
{
    const auto src = attributeValue (tag, "src");
    int size = 0;
    // The owner's callback turns the src name into picture data and sets its size. Without a
    // callback or data the tag leaves no trace in the text.
    const char* data = findPicture ? findPicture (src, size) : nullptr;
    if (data == nullptr || size <= 0)
        return;

    auto image = juce::ImageCache::getFromMemory (data, size);
    auto* component = images.add (new juce::ImageComponent (src));
    component->setImage (image);

    int w = image.getWidth(), h = image.getHeight();
    if (tag.containsIgnoreCase ("width"))
    {
        // A wider picture is shown at maxImageWidth: its height must stay a small int,
        // and each of its lines is reserved in the text.
        const int wanted = juce::jmin (attributeValue (tag, "width").getIntValue(), maxImageWidth);
        // A picture that could not be decoded has width 0, and the test keeps it out of the
        // division. The height is worked out before w is overwritten: 200 x 100 shown at width 50
        // becomes 50 x 25.
        if (wanted > 0 && w > 0)
        {
            h = (int) ((float) wanted * ((float) h / (float) w));
            w = wanted;
        }
    }

    // A font smaller than a pixel would reserve an unbounded number of lines.
    const int lineHeight = juce::jmax (1, (int) textView->getFont().getHeight());
    // Must come before the line breaks are added, since the position is taken from the height of
    // the text so far.
    component->setBounds (textView->getLeftIndent(), textView->getTextHeight() - 2 * lineHeight, w, h);
    // The picture becomes a child of the component that the editor scrolls, so it moves along with
    // the text.
    if (auto* viewport = findViewport (*textView))
        if (auto* holder = viewport->getViewedComponent())
            holder->addAndMakeVisible (component);

    // Empty lines make room for the picture: 100 pixels at a line height of 18 is 5.56, rounded to
    // 6 lines. A picture less than half a line tall reserves none.
    const int lines = juce::roundToInt ((float) h / (float) lineHeight);
    if (lines > 0)
    {
        insertPos += lines;
        appendText (juce::String::repeatedString ("\n", lines));
        lastChar = '\n';
    }
}

//==============================================================================
bool KelHtmlTextEdit::isWebAddress (const juce::String& url)
{
    return url.startsWithIgnoreCase ("http://") || url.startsWithIgnoreCase ("https://");
}

int KelHtmlTextEdit::characterIndexAt (juce::Point<int> positionInThis) const
{
    // The conversion takes into account where the view lies now, which in mobile style changes as
    // the scroller moves it.
    const auto p = textView->getLocalPoint (this, positionInThis);
    return textView->getTextIndexAt (p.x, p.y);
}

const KelHtmlTextEdit::HyperLink* KelHtmlTextEdit::linkAt (int index) const
{
    // The end is exclusive, so the character right after a link does not belong to it, and two
    // adjoining links never both match.
    for (auto& link : links)
        if (link.start <= index && index < link.end)
            return &link;
    return nullptr;
}

void KelHtmlTextEdit::mouseMove (const juce::MouseEvent& e)
{
    // The cursor doubles as the record that the pointer was over a link. Each move first undoes
    // the link state and then sets it again if a link is still there, so leaving a link also hides
    // its tooltip.
    if (textView->getMouseCursor() != juce::MouseCursor::NormalCursor)
    {
        textView->setMouseCursor (juce::MouseCursor::NormalCursor);
        tooltipVisible = false;
        repaint();
    }

    // The event may come from the text view or one of its children, so its position is first made
    // relative to this component.
    const auto pos = e.getEventRelativeTo (this).getPosition();
    if (auto* link = linkAt (characterIndexAt (pos)))
    {
        textView->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        if (isWebAddress (link->url) && showLinkTooltips)
        {
            tooltipText = link->url;
            // Rounded up, plus 5 pixels of padding on each side: a text 120.4 wide gives 131.
            tooltipWidth = (int) std::ceil (tooltipFont.getStringWidthFloat (tooltipText)) + 10;
            tooltipPos = pos + juce::Point<int> (15, 15);
            tooltipVisible = true;
            repaint();
        }
    }
}

void KelHtmlTextEdit::mouseUp (const juce::MouseEvent& e)
{
    const auto* link = linkAt (characterIndexAt (e.getEventRelativeTo (this).getPosition()));
    if (link == nullptr)
        return;

    const auto url = link->url;   // the callbacks may reset the view
    if (isWebAddress (url))
    {
        if (openWebAddress)
            openWebAddress (url);
    }
    else if (onInternalLink)
    {
        onInternalLink (url);
    }
}

void KelHtmlTextEdit::paintOverChildren (juce::Graphics& g)
{
    if (! tooltipVisible)
        return;

    // Moves the box back inside the component: in a width of 300, a tooltip of 131 at x = 250 is
    // drawn at 169. The inner jmax keeps the upper limit from dropping below 0 when the tooltip is
    // wider than the component, which then pins it to the left edge.
    tooltipPos.x = juce::jlimit (0, juce::jmax (0, getWidth() - tooltipWidth), tooltipPos.x);
    tooltipPos.y = juce::jlimit (0, juce::jmax (0, getHeight() - 25), tooltipPos.y);

    const juce::Rectangle<int> box (tooltipPos.x, tooltipPos.y, tooltipWidth, 25);
    g.setFont (tooltipFont);
    g.setColour (juce::Colours::beige);
    g.fillRoundedRectangle (box.toFloat(), 5.0f);
    g.setColour (juce::Colours::black);
    g.drawText (tooltipText, box, juce::Justification::centred, false);
}

void KelHtmlTextEdit::resized()
{
    // In mobile style the view is as tall as its text and the scroller shows a part of it;
    // otherwise it fills the component and the editor scrolls by itself.
    if (mobileStyle)
        textView->setBounds (0, 0, getWidth(), contentHeight);
    else
        textView->setBounds (0, 0, getWidth(), getHeight());

    if (dragOverlay != nullptr)
    {
        dragOverlay->setBounds (textView->getBounds());
        scroller.setBounds (0, 0, getWidth(), getHeight());
    }
}

void KelHtmlTextEdit::setMobileStyle (bool shouldUseMobileStyle)
{
    mobileStyle = shouldUseMobileStyle;
    // The overlay and the scroller are set up on the first switch only; resized uses the overlay's
    // existence as the sign that both are in use.
    if (mobileStyle && dragOverlay == nullptr)
    {
        dragOverlay = std::make_unique<juce::Component>();
        // Lying over the text, the overlay takes the drags that the editor would otherwise treat
        // as text selection. Link clicks still arrive, because the mouse listener also covers
        // nested children.
        textView->addAndMakeVisible (*dragOverlay);
        // Moves the view out of this component into the scroller; false leaves ownership with
        // textView.
        scroller.setViewedComponent (textView.get(), false);
        scroller.setScrollBarsShown (false, false);
        scroller.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
        addAndMakeVisible (scroller);
    }
    resized();
}
