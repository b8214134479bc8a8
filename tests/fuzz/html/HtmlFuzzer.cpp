// libFuzzer target: any page through KelHtmlTextEdit::appendHtml, read as the panel
// reads its help page (one character per byte, up to the first zero byte), on a view
// made without a window. After the page is appended the view's bookkeeping must agree
// with the text it shows, every link must lie inside that text, and the view is
// painted, pointed at and clicked at its links as a user would.

#include "FuzzTarget.h"
#include "FuzzCheck.h"
#include "HeadlessJuce.h"
#include "WidgetTestSupport.h"

#include "ui/EmbeddedResources.h"
#include "widgets/KelHtmlTextEdit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startHeadlessJuce();   // the view is used without windows
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto page = charactersOf (data, size);

    KelHtmlTextEdit view;
    view.setSize (600, 400);
    int opened = 0;
    view.openWebAddress = [&] (const juce::String&) { ++opened; };
    view.onInternalLink = [&] (const juce::String&) { ++opened; };
    view.findPicture = [] (const juce::String& src, int& bytes) { return resources::find (src, bytes); };
    // Half the pages (by length, so no byte is taken from the page) use the
    // drag-scrolling layout of the mobile style.
    view.setMobileStyle ((size & 1) != 0);

    // As the panel's builder fills the view.
    view.Reset (false);
    view.appendHtml (page);
    view.getTextView().setCaretPosition (0);

    auto& text = view.getTextView();
    const int shown = text.getTotalNumChars();
    FUZZ_CHECK (view.getInsertPos() == shown);
    FUZZ_CHECK (view.getContentHeight() >= 0);

    for (const auto& link : view.getLinks())
    {
        FUZZ_CHECK (0 <= link.start && link.start <= link.end && link.end <= shown);
        if (link.start < link.end)
            FUZZ_CHECK (view.linkAt (link.start) != nullptr);
    }

    // Point at and click every link (at most a few), then paint with the tooltip shown.
    int pointed = 0;
    for (const auto& link : view.getLinks())
    {
        if (link.start >= link.end || ++pointed > 4)
            continue;
        const auto box = text.getTextBounds ({ link.start, link.end }).getBounds();
        const auto at = view.getLocalPoint (&text, box.getCentre()).toFloat();
        view.mouseMove (widgettest::mouseEvent (view, { at }));
        view.mouseUp (widgettest::mouseEvent (view, { at }));
    }

    // Painting only the top left keeps the glyph rendering (costly, and JUCE's own
    // code) to the first lines, while the whole text is still laid out.
    juce::Image image (juce::Image::ARGB, 240, 80, true);
    juce::Graphics g (image);
    view.paintEntireComponent (g, true);

    // A second page after a reset starts from an empty view.
    view.Reset (true);
    FUZZ_CHECK (view.getInsertPos() == 0 && text.getTotalNumChars() == 0 && view.getLinks().isEmpty());
    return 0;
}
