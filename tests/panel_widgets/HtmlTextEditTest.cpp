/*
 * Feeds HTML snippets to a view and checks the plain text, fonts, colours, links and pictures that
 * result. The fixture's render empties the view, appends a snippet and returns the text shown,
 * while tests that need state to carry over call appendHtml themselves. Links are kept as
 * character ranges of the shown text, which pointInside turns into positions for mouse events. Web
 * addresses go to a callback that only records them, so no browser opens, and pictures come from
 * the embedded resources through another.
 */
#include "widgets/KelHtmlTextEdit.h"

#include "ui/EmbeddedResources.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using widgettest::mouseEvent;

namespace
{
class HtmlTextEditTest : public ::testing::Test
{
protected:
    HtmlTextEditTest()
    {
        // Later tests rely on this size: 60 lines must overflow it, and (590, 390) must be an
        // empty corner.
        view.setSize (600, 400);
        view.openWebAddress = [this] (const juce::String& url) { opened.add (url); };
        view.findPicture = [] (const juce::String& src, int& size) { return resources::find (src, size); };
    }

    juce::String render (const juce::String& html)
    {
        // Passing false drops the text and links but keeps the current font and colours, so a tag
        // left open in one snippet still affects the next render. Tests that need the default
        // style call Reset (true).
        view.Reset (false);
        view.appendHtml (html);
        return view.getTextView().getText();
    }

    // A point inside the text of characters [start, end), in the view's coordinates.
    juce::Point<float> pointInside (int start, int end)
    {
        // getBounds merges the rectangles of the range into one. For a range that wraps over
        // several lines the centre of that box may miss the text, so callers pass short ranges on
        // one line.
        const auto bounds = view.getTextView().getTextBounds ({ start, end }).getBounds();
        // The mouse events are addressed to the outer view, while the bounds belong to the text
        // view inside it.
        return view.getLocalPoint (&view.getTextView(), bounds.getCentre()).toFloat();
    }

    // How many pixels of the view's picture inside the text of [start, end) are near colour.
    int pixelsNear (int start, int end, juce::Colour colour)
    {
        const auto image = widgettest::render (view);
        // These bounds index the outer view's picture without conversion, which holds while the
        // text view sits unscrolled at the view's origin.
        const auto bounds = view.getTextView().getTextBounds ({ start, end }).getBounds();
        int count = 0;
        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
            for (int x = bounds.getX(); x < bounds.getRight(); ++x)
                if (widgettest::near (image.getPixelAt (x, y), colour, 40))
                    ++count;
        return count;
    }

    // Rows of the view's picture between the first and the last with bright pixels.
    int inkHeight()
    {
        // The first bright row sets top once, and each later one moves bottom down. A picture
        // without bright pixels leaves both at -1 and gives -1 + 1 + 1 = 1, so the result can be
        // used as a divisor.
        const auto image = widgettest::render (view);
        int top = -1, bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                {
                    top = top < 0 ? y : top;
                    bottom = y;
                    // One bright pixel is enough for the row to count.
                    break;
                }
        return bottom - top + 1;
    }

    KelHtmlTextEdit view;
    juce::StringArray opened;
};
} // namespace

TEST_F (HtmlTextEditTest, TextEntitiesAndWhiteSpace)
{
    struct Case { const char* html; const char* shown; };
    // Decimal references are decoded but hexadecimal ones vanish, as unknown names do. In "a &b c;
    // d" the name swallows everything up to the ';', and the spaces on either side of it then
    // collapse into one, giving "a d". Line ends count as spaces except inside <pre>, and spaces
    // right after a <br> are dropped. The guillemet literal is split before the 'c' because C++
    // would otherwise read that letter as another digit of the hex escape.
    const Case cases[] = {
        { "x&lt;y&gt;z", "x<y>z" },
        { "&quot;a&amp;b&quot;&nbsp;&laquo;c&raquo;", "\"a&b\" \xc2\xab" "c\xc2\xbb" },
        { "&#169;", "\xc2\xa9" },
        { "&#xA9;", "" },
        { "&foo;", "" },
        { "&#55296;|&#1114112;|&#0;|&#99999999999999999999;", "|||" },   // not code points: nothing
        { "&#128512;", "\xf0\x9f\x98\x80" },
        { "a &b c; d", "a d" },                 // an unterminated name runs to the next ';'
        { "one\n  two", "one two" },
        { "one\r\ntwo", "one two" },
        { "<br />   after", "\nafter" },
        { "<ul><li>one<li>two</ul>", "\n  - one\n  - two\n" },
        { "<p>para</p>x", "\npara\nx" },
        { "<pre>a  \n b</pre>  c", "a  \n b c" },
        { "<unknown>kept</unknown>", "kept" },
        { "<h2>Title</h2>Body", "Title\n\nBody" },
    };
    // Both sides are wrapped as UTF-8 because juce::String takes a plain char pointer to be ASCII.
    for (auto c : cases)
        EXPECT_EQ (render (juce::CharPointer_UTF8 (c.html)), juce::String (juce::CharPointer_UTF8 (c.shown))) << c.html;
}

TEST_F (HtmlTextEditTest, InsertPositionCountsOnlyWhatIsShown)
{
    // Three references that show nothing come before the link. If they moved the insert position,
    // the link would not start at 0 and its range would no longer match the text.
    render ("&foo;&#xA9;&#55296;<a href=\"http://a.example\">L</a>");
    ASSERT_EQ (view.getLinks().size(), 1);
    EXPECT_EQ (view.getLinks()[0].start, 0);
    EXPECT_EQ (view.getLinks()[0].end, 1);
    EXPECT_EQ (view.getInsertPos(), view.getTextView().getTotalNumChars());

    // Shown as "ab<cd link": tags take no room and &lt; takes one character, so the link covers
    // [6, 10).
    render ("ab&lt;<b>cd</b> <a href=\"x\">link</a>");
    EXPECT_EQ (view.getInsertPos(), view.getTextView().getTotalNumChars());
    ASSERT_EQ (view.getLinks().size(), 1);
    EXPECT_EQ (view.getTextView().getTextInRange ({ view.getLinks()[0].start, view.getLinks()[0].end }), "link");
}

TEST_F (HtmlTextEditTest, TagsSetTheFontOfTheTextThatFollows)
{
    auto& tv = view.getTextView();
    // Face: the installed family asked for, JUCE's placeholder, or (for a family that is
    // not installed, like the page's Verdana) the default sans-serif placeholder.
    const auto sans = juce::Font::getDefaultSansSerifFontName();
    const auto mono = juce::Font::getDefaultMonospacedFontName();
    // The expected face depends on the fonts installed on the machine, so it is chosen at run
    // time.
    const bool hasDejaVuSerif = juce::Font::findAllTypefaceNames().contains ("DejaVu Serif");
    struct Step { const char* html; float height; int style; juce::String face; };
    // The steps build on one another in a single view. Each row gives the font in force after its
    // snippet, that is, the font for the text to come: "a<b>" ends in bold although the 'a' is
    // plain. A row often closes the tag opened by the row before. Sizes start from a body of 18:
    // <big> gives 18 x 1.25 = 22.5 and <small> gives 18 x 0.75 = 13.5.
    const Step steps[] = {
        { "a<b>", 18.0f, juce::Font::bold, sans },
        { "c</b>", 18.0f, juce::Font::plain, sans },
        { "<i><u>x", 18.0f, juce::Font::italic | juce::Font::underlined, sans },
        { "</u></i>", 18.0f, juce::Font::plain, sans },
        { "<h2>", 32.0f, juce::Font::plain, sans },
        { "Title</h2>", 18.0f, juce::Font::plain, sans },
        { "<h4>", 24.0f, juce::Font::plain, sans },
        { "</h4><big>", 22.5f, juce::Font::plain, sans },
        { "</big><small>", 13.5f, juce::Font::plain, sans },
        { "</small><font size=\"30\" face=\"DejaVu Serif\">", 30.0f, juce::Font::plain, hasDejaVuSerif ? "DejaVu Serif" : sans },
        { "</font><font face=\"No Such Family\">", 18.0f, juce::Font::plain, sans },
        { "</font><pre>", 12.0f, juce::Font::plain, mono },
        { "</pre><a href=\"x\">", 18.0f, juce::Font::underlined, sans },
        { "</a>", 18.0f, juce::Font::plain, sans },
    };
    // The first row expects the default 18-point plain font. There is no further reset in the
    // loop, since that would break the chain of open tags.
    view.Reset (true);
    for (auto step : steps)
    {
        view.appendHtml (step.html);
        EXPECT_FLOAT_EQ (tv.getFont().getHeight(), step.height) << step.html;
        EXPECT_EQ (tv.getFont().getStyleFlags(), step.style) << step.html;
        EXPECT_EQ (tv.getFont().getTypefaceName(), step.face) << step.html;
    }

    // Rendered, <pre> text keeps its columns: narrow and wide letters take the same room.
    render ("<pre>iiii\nMMMM</pre>");
    // "iiii" is characters 0 to 3, the line end is 4 and "MMMM" is 5 to 8; the ranges exclude
    // their end.
    const auto narrow = tv.getTextBounds ({ 0, 4 }).getBounds().getWidth();
    const auto wide = tv.getTextBounds ({ 5, 9 }).getBounds().getWidth();
    // Two empty rectangles would also be equal, so the width must first be shown to be real.
    EXPECT_GT (narrow, 0);
    EXPECT_EQ (narrow, wide);

    // Painted, the heading's letters are about 32/18 as tall as the body's.
    render ("<h2>Title</h2>");
    // Both measurements use the same word, so only the size differs. The ideal ratio is 32 / 18 =
    // 1.78; the limits leave room for rounding to whole pixel rows.
    const int headingInk = inkHeight();
    render ("Title");
    const double ratio = (double) headingInk / inkHeight();
    EXPECT_GT (ratio, 1.5);
    EXPECT_LT (ratio, 2.1);

    // Bold shows as bold even when the page's face (Verdana) is not installed.
    render ("a<b>mmmm</b>d");
    // Characters 1 to 4 are the same "mmmm" in both renders, so extra width can only come from the
    // bold face.
    const int boldWidth = tv.getTextBounds ({ 1, 5 }).getBounds().getWidth();
    render ("ammmmd");
    EXPECT_GT (boldWidth, tv.getTextBounds ({ 1, 5 }).getBounds().getWidth());
}

TEST_F (HtmlTextEditTest, LinkIsYellowBetweenGreyTextAndShowsATooltip)
{
    render ("<font color=\"#A0A0A0\">grey</font> <font color=\"#A0A0A0\">grey "
            "<a href=\"https://brindlewave.example/tachyframe\">site</a> grey</font>");
    ASSERT_EQ (view.getLinks().size(), 1);
    const auto link = view.getLinks()[0];
    EXPECT_EQ (link.url, "https://brindlewave.example/tachyframe");
    EXPECT_EQ (view.getTextView().getTextInRange ({ link.start, link.end }), "site");

    // Letters are antialiased and few of their pixels have the full colour, hence a count of near
    // matches instead of one exact pixel.
    EXPECT_GT (pixelsNear (link.start, link.end, juce::Colours::yellow), 10);
    // Skips the space after the link and covers the four letters of "grey", which must have gone
    // back to the colour set before the link.
    EXPECT_EQ (pixelsNear (link.end + 1, link.end + 5, juce::Colours::yellow), 0);
    EXPECT_GT (pixelsNear (link.end + 1, link.end + 5, juce::Colour (0xFFA0A0A0)), 10);

    const auto p = pointInside (link.start, link.end);
    view.mouseMove (mouseEvent (view, { p }));
    EXPECT_EQ (view.getTextView().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    ASSERT_TRUE (view.isTooltipVisible());
    EXPECT_EQ (view.getTooltipText(), link.url);
    // The tooltip sits 15 pixels right of and below the pointer, so it does not lie under it.
    EXPECT_EQ (view.getTooltipPos(), p.toInt() + juce::Point<int> (15, 15));

    const auto image = widgettest::render (view);
    const auto tip = view.getTooltipPos();
    EXPECT_EQ (image.getPixelAt (tip.x + 3, tip.y + 12), juce::Colours::beige);

    // A release is enough to open the link; no press is sent first.
    view.mouseUp (mouseEvent (view, { p }));
    EXPECT_EQ (opened, juce::StringArray (link.url));

    // Away from the link: normal cursor, no tooltip.
    view.mouseMove (mouseEvent (view, { { 590.0f, 390.0f } }));
    EXPECT_FALSE (view.isTooltipVisible());
    EXPECT_EQ (view.getTextView().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (HtmlTextEditTest, LinksAreFoundWhereTheyAreShownAfterScrolling)
{
    juce::String page;
    for (int i = 0; i < 60; ++i)
        page << "line " << i << "<br>";
    page << "<a href=\"http://end.example\">the last link</a>";
    render (page);
    view.getTextView().moveCaretToEnd();   // scrolls the end into view
    // Makes sure that the link starts well below the visible part. Otherwise the test would pass
    // even if scrolling were ignored when links are looked up.
    ASSERT_GT (view.getContentHeight(), 2 * view.getHeight());

    const auto link = view.getLinks()[0];
    const auto p = pointInside (link.start, link.end);
    ASSERT_TRUE (view.getLocalBounds().toFloat().contains (p));   // only when scrolled
    view.mouseUp (mouseEvent (view, { p }));
    EXPECT_EQ (opened, juce::StringArray ("http://end.example"));
}

TEST_F (HtmlTextEditTest, OnlyHttpAndHttpsAddressesOpenInTheBrowser)
{
    struct Case { const char* url; bool web; };
    // The scheme is matched without regard to case and needs the full "://", so "httpfoo:bar" and
    // "http:/a" fail. Whatever is not a web address, file: included, goes to onInternalLink and is
    // never passed to openWebAddress.
    const Case cases[] = {
        { "http://a.example", true },
        { "HTTPS://a.example", true },
        { "httpfoo:bar", false },
        { "http:/a", false },
        { "help#start", false },
        { "file:///etc/passwd", false },
    };
    for (auto c : cases)
    {
        juce::StringArray internal;
        // Refers to this round's array, so it is set again each round and cleared after the loop,
        // before another click could reach an array that is gone.
        view.onInternalLink = [&] (const juce::String& url) { internal.add (url); };
        opened.clear();
        render (juce::String ("<a href=\"") + c.url + "\">x</a>");
        // The link is a single character, [0, 1). Its centre is where the nearest text position
        // tips from 0 to 1, which is already past the link.
        const auto p = pointInside (0, 1).translated (-3.0f, 0.0f);   // the left half of the character

        view.mouseMove (mouseEvent (view, { p }));
        // Only web addresses are announced in a tooltip.
        EXPECT_EQ (view.isTooltipVisible(), c.web) << c.url;
        view.mouseUp (mouseEvent (view, { p }));
        EXPECT_EQ (opened.size(), c.web ? 1 : 0) << c.url;
        EXPECT_EQ (internal.size(), c.web ? 0 : 1) << c.url;
        if (! c.web)
        {
            EXPECT_EQ (internal[0], juce::String (c.url));
        }
    }

    // Without onInternalLink an internal link does nothing.
    view.onInternalLink = nullptr;
    render ("<a href=\"page2\">x</a>");
    view.mouseUp (mouseEvent (view, { pointInside (0, 1).translated (-3.0f, 0.0f) }));
    // Still empty from the clear in the last round, whose file: address opened nothing.
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (HtmlTextEditTest, ImagesFromEmbeddedResources)
{
    render ("top<img src=\"logo_Kel_680x219.png\" width=\"100\">after");
    ASSERT_EQ (view.getImages().size(), 1);
    auto* image = view.getImages()[0];
    EXPECT_EQ (image->getName(), "logo_Kel_680x219.png");
    EXPECT_EQ (image->getWidth(), 100);
    EXPECT_EQ (image->getHeight(), 32);            // 100 x 219 / 680
    EXPECT_EQ (image->getX(), 5);                  // the text's left indent
    EXPECT_TRUE (image->isVisible());
    EXPECT_NE (image->getParentComponent(), nullptr);
    EXPECT_EQ (view.getTextView().getText(), "top\n\nafter");   // round(32 / 18) lines reserved

    // A picture that findPicture cannot supply leaves no component and reserves no lines, so the
    // text closes up around it.
    render ("a<img src=\"no-such-picture.png\">b");
    EXPECT_TRUE (view.getImages().isEmpty());
    EXPECT_EQ (view.getTextView().getText(), "ab");
}

TEST_F (HtmlTextEditTest, ResetKeepsOrRestoresTheStyle)
{
    // The font tag is left open on purpose: its style is what the two kinds of reset treat
    // differently.
    render ("<font color=\"#A0A0A0\" size=\"30\">grey");
    view.Reset (false);
    EXPECT_EQ (view.getTextView().findColour (juce::TextEditor::textColourId), juce::Colour (0xFFA0A0A0));
    EXPECT_FLOAT_EQ (view.getTextView().getFont().getHeight(), 30.0f);
    EXPECT_TRUE (view.getTextView().isEmpty());
    EXPECT_TRUE (view.getLinks().isEmpty());

    view.Reset (true);
    EXPECT_EQ (view.getTextView().findColour (juce::TextEditor::textColourId), juce::Colours::white);
    EXPECT_EQ (view.getTextView().findColour (juce::TextEditor::backgroundColourId), juce::Colours::black);
    EXPECT_FLOAT_EQ (view.getTextView().getFont().getHeight(), 18.0f);
}

TEST_F (HtmlTextEditTest, InlineStyleAndSpanClose)
{
    render ("<span style=\"color:#FF0000; font-size:30px; font-weight:bold\">red");
    EXPECT_EQ (view.getTextView().findColour (juce::TextEditor::textColourId), juce::Colour (0xFFFF0000));
    EXPECT_FLOAT_EQ (view.getTextView().getFont().getHeight(), 30.0f);
    EXPECT_TRUE (view.getTextView().getFont().isBold());

    // Appended without a reset, so the closing tag must find the span opened by the earlier call.
    // Open tags are thus remembered between calls, and closing one brings back colour, size and
    // weight together.
    view.appendHtml ("</span>plain");
    EXPECT_EQ (view.getTextView().findColour (juce::TextEditor::textColourId), juce::Colours::white);
    EXPECT_FLOAT_EQ (view.getTextView().getFont().getHeight(), 18.0f);
    EXPECT_FALSE (view.getTextView().getFont().isBold());
}

TEST_F (HtmlTextEditTest, MobileStyleScrollsTheWholeTextByDragging)
{
    view.setMobileStyle (true);
    juce::String page;
    for (int i = 0; i < 60; ++i)
        page << "line " << i << "<br>";
    render (page);
    EXPECT_GT (view.getContentHeight(), view.getHeight());
    // The text view grows to the full height of its content, so it has nothing left to scroll
    // itself; moving it inside the outer view is what scrolls.
    EXPECT_EQ (view.getTextView().getHeight(), view.getContentHeight());
}

// Sizes a page may state but no layout can use: a font size that is not a number
// leaves the size as it was; a picture wider than maxImageWidth is shown at that width
// and reserves lines for that height only.
TEST_F (HtmlTextEditTest, OutlandishSizesStayBounded)
{
    // 1e39 is a valid number but above the largest float, about 3.4e38, so it turns into infinity.
    for (const char* size : { "nan", "inf", "-inf", "1e39" })
    {
        // Restores 18 as the size that must survive, whatever the round before left behind.
        view.Reset (true);
        view.appendHtml (juce::String ("<font size=\"") + size + "\">x");
        EXPECT_FLOAT_EQ (view.getTextView().getFont().getHeight(), 18.0f) << size;
        EXPECT_EQ (view.getTextView().getText(), "x");
    }

    // The second width is the largest 32-bit int; multiplying it by 219 before limiting it would
    // overflow. The height must follow from the limited width, not from the one asked for.
    for (const char* width : { "99999999", "2147483647" })
    {
        render (juce::String ("<img src=\"logo_Kel_680x219.png\" width=\"") + width + "\">after");
        ASSERT_EQ (view.getImages().size(), 1) << width;
        EXPECT_EQ (view.getImages()[0]->getWidth(), KelHtmlTextEdit::maxImageWidth);
        EXPECT_EQ (view.getImages()[0]->getHeight(), 1319);   // 4096 x 219 / 680
        EXPECT_EQ (view.getTextView().getText(), juce::String::repeatedString ("\n", 73) + "after");   // round(1319 / 18)
        EXPECT_EQ (view.getInsertPos(), view.getTextView().getTotalNumChars());
    }
}

// The text view keeps "\r\n" as one character; every line end of a page becomes '\n'
// so that the view and its insert position never part (a CR before a CRLF did that).
TEST_F (HtmlTextEditTest, CarriageReturnsAreLineEnds)
{
    struct Case { const char* html; const char* shown; };
    // In <pre>, "\r\r\n" is two line ends, a lone CR and a CRLF pair, and so gives two '\n'.
    // Outside <pre> the same run is white space and becomes one space.
    const Case cases[] = {
        { "<pre>a\r\r\nb</pre>", "a\n\nb" },
        { "<pre>a\rb\r</pre>c", "a\nb\nc" },
        { "a\rb", "a b" },
        { "a\r\r\nb", "a b" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (render (c.html), juce::String (c.shown)) << c.html;
        EXPECT_EQ (view.getInsertPos(), view.getTextView().getTotalNumChars()) << c.html;
    }
}
