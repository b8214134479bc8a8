#pragma once

// A read-only view of a small HTML subset (the help page).
//
// There is no document tree: appendHtml renders while it parses, inserting text
// into a juce::TextEditor with the font and colour of the moment. Supported: b/i/u,
// strong/em, br, p, h1-h4, ul/ol/li, font (size, color, face), small/big, span with
// an inline style, pre, a href, img (embedded resources only) and the entities nbsp,
// amp, quot, lt, gt, laquo, raquo and &#decimal;. Anything else is ignored.
// Only one level of size, face and colour is remembered for closing tags.
//
// Links: pointing at a link shows the hand cursor and, for web addresses, a tooltip
// with the address. Clicking a link whose address starts with http:// or https://
// opens it in the default browser; any other address goes to onInternalLink.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class KelHtmlTextEdit : public juce::Component
{
public:
    struct HyperLink
    {
        juce::String url;
        int start = 0;   // first character of the link text
        int end = 0;     // one past its last character
    };

    KelHtmlTextEdit();
    ~KelHtmlTextEdit() override;

    // Empties the view; with resetStyle also returns to Verdana 18, white on black.
    void Reset (bool resetStyle);
    // Parses html and appends the result.
    void appendHtml (const juce::String& html);
    // Applies the current face, size and style to text inserted from now on.
    void doSetFont();
    // Applies a CSS-like declaration list ("color:#ff0000; font-size:12px").
    void parseInlineStyle (const juce::String& style);
    // Touch-style scrolling: the text scrolls by dragging inside a viewport.
    void setMobileStyle (bool shouldUseMobileStyle);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // True for addresses that are opened in the browser: http:// or https://.
    static bool isWebAddress (const juce::String& url);
    // The character the text view shows at a point of this component, or -1.
    int characterIndexAt (juce::Point<int> positionInThis) const;
    // The first link covering a character index, or null.
    const HyperLink* linkAt (int characterIndex) const;

    juce::TextEditor& getTextView() noexcept { return *textView; }
    const juce::Array<HyperLink>& getLinks() const noexcept { return links; }
    const juce::OwnedArray<juce::ImageComponent>& getImages() const noexcept { return images; }
    int getInsertPos() const noexcept { return insertPos; }
    int getContentHeight() const noexcept { return contentHeight; }
    bool isTooltipVisible() const noexcept { return tooltipVisible; }
    const juce::String& getTooltipText() const noexcept { return tooltipText; }
    juce::Point<int> getTooltipPos() const noexcept { return tooltipPos; }
    int getTooltipWidth() const noexcept { return tooltipWidth; }

    std::function<void (const juce::String&)> onInternalLink;
    // Opens a web address; the default hands it to the desktop's browser.
    std::function<void (const juce::String&)> openWebAddress;

    // Finds the bytes of the picture an <img> names (its src), or gives null; the
    // bytes must stay valid while the view shows it, since juce::ImageCache keys on
    // their address. Without a lookup the view shows no pictures.
    std::function<const char* (const juce::String& src, int& size)> findPicture;

    // Widest an <img> is shown, whatever its width attribute asks for.
    static constexpr int maxImageWidth = 4096;

    juce::Colour linkColour { juce::Colours::yellow };
    bool showLinkTooltips = true;

private:
    void appendText (const juce::String&);
    void applyTag (const juce::String& tag, bool& preformatted, juce::juce_wchar& lastChar);
    void insertEntity (const juce::String& name);
    void insertImage (const juce::String& tag, juce::juce_wchar& lastChar);
    void setTextColour (juce::Colour);

    std::unique_ptr<juce::TextEditor> textView;
    std::unique_ptr<juce::Component> dragOverlay;
    juce::Viewport scroller;
    int insertPos = 0;
    juce::String fontFace { "Verdana" }, savedFontFace { "Verdana" };
    float fontSize = 18.0f, savedFontSize = 18.0f;
    int fontStyle = 0;
    juce::Colour textColour { juce::Colours::white }, savedTextColour { juce::Colours::white };
    bool mobileStyle = false;
    int contentHeight = 0;
    bool tooltipVisible = false;
    juce::String tooltipText;
    juce::Point<int> tooltipPos;
    juce::Font tooltipFont { "Arial", 14.0f, juce::Font::plain };
    int tooltipWidth = 100;
    juce::OwnedArray<juce::ImageComponent> images;
    HyperLink currentLink;
    juce::Array<HyperLink> links;
    juce::StringArray installedFaces;   // looked up once, on the first font change

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelHtmlTextEdit)
};
