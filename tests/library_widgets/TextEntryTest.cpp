// Labelled text field and the mobile-style edit overlay.

#include "widgets/MobileStyleTextEditor.h"
#include "widgets/TextFieldWithLabel.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace widgettest;

// Both cases give the same ratio, 8 / 10 and 24 / 30, so the font height is 0.8 of the field's
// height for caption and text alike. The two widths simply add up: 60 for the caption and 100 for
// the editor make a field 160 wide.
TEST (TextFieldWithLabel, LaysOutCaptionAndFieldWithFontFromHeight)
{
    struct Case { int height; float font; };
    for (auto c : { Case { 10, 8.0f }, Case { 30, 24.0f } })
    {
        TextFieldWithLabel field ("fld_Name", "Name:", "abc", 60, 100, c.height);
        EXPECT_EQ (field.getComponentID(), "fld_Name");
        EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (0, 0, 160, c.height));
        EXPECT_EQ (field.label.getBounds(), juce::Rectangle<int> (0, 0, 60, c.height));
        EXPECT_EQ (field.editor.getBounds(), juce::Rectangle<int> (60, 0, 100, c.height));
        EXPECT_FLOAT_EQ (field.label.getFont().getHeight(), c.font) << c.height;
        EXPECT_FLOAT_EQ (field.editor.getFont().getHeight(), c.font) << c.height;
        EXPECT_EQ (field.editor.getName(), "txe_fld_Name");
        EXPECT_EQ (field.label.getName(), "lbl_fld_Name");
        EXPECT_EQ (field.editor.getText(), "abc");
    }
}

// The editor's handlers are called directly, so no key press, focus change or message loop is
// involved. Calling an empty std::function would throw, so the first four calls also prove that
// the field installs handlers of its own before a user sets any callback.
TEST (TextFieldWithLabel, ForwardsEditorEventsOnlyWhenCallbacksAreSet)
{
    TextFieldWithLabel field ("fld", "Caption", "", 50, 100, 20);

    // No callbacks installed: events go nowhere and nothing fails.
    field.editor.onTextChange();
    field.editor.onReturnKey();
    field.editor.onEscapeKey();
    field.editor.onFocusLost();

    // One shared log records order and number as well as content: an event forwarded twice or to
    // the wrong callback changes the joined string.
    juce::StringArray log;
    field.textChanged = [&] (juce::String t) { log.add ("text:" + t); };
    field.returnPressed = [&] { log.add ("return"); };
    field.escapePressed = [&] { log.add ("escape"); };
    field.focusLost = [&] { log.add ("focus"); };

    // With false, setText sends no change message, so the one "text:" entry can come only from the
    // direct onTextChange call.
    field.editor.setText ("12:00", false);
    field.editor.onTextChange();
    field.editor.onReturnKey();
    field.editor.onEscapeKey();
    field.editor.onFocusLost();
    EXPECT_EQ (log.joinIntoString ("|"), "text:12:00|return|escape|focus");
}

//==============================================================================
class MobileEditor : public ::testing::Test
{
protected:
    // addChildComponent adds the overlay without making it visible, so it starts hidden and only
    // ShowHide can bring it up.
    void SetUp() override
    {
        parent.setSize (400, 300);
        parent.addChildComponent (overlay);
        overlay.setBounds (parent.getLocalBounds());
        overlay.onTextConfirmed = [this] (juce::String t) { confirmed.add (t); };
    }

    void show (const juce::String& text = "value")
    {
        overlay.ShowHide (true, "Caption: ", text, 160, 40);
    }

    juce::Component parent;
    MobileStyleTextEditor overlay;
    // A confirmed empty text adds an entry "", while a cancel adds none, so tests can tell the two
    // apart.
    juce::StringArray confirmed;
};

TEST_F (MobileEditor, ShowPresentsCaptionFieldAndOkButton)
{
    show ("hello");
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.textEditor.getText(), "hello");
    EXPECT_EQ (overlay.textEditor.getWidth(), 180);
    EXPECT_EQ (overlay.textEditor.getHeight(), 40);
    EXPECT_EQ (overlay.captionLabel.getText(), "Caption: ");
    ASSERT_NE (overlay.okButton, nullptr);
    EXPECT_EQ (overlay.okButton->getButtonText(), "OK");
    // The button starts 5 pixels right of the field, shares its top edge and takes its height of
    // 40.
    EXPECT_EQ (overlay.okButton->getBounds(),
               juce::Rectangle<int> (overlay.textEditor.getRight() + 5, overlay.textEditor.getY(), 80, 40));

    // Each show replaces the OK button with a new one.
    auto* first = overlay.okButton.get();
    show();
    EXPECT_NE (overlay.okButton.get(), first);
}

TEST_F (MobileEditor, ClearButtonIsASquareAtTheRightEndAndEmptiesSilently)
{
    show ("some text");
    auto& field = overlay.textEditor;
    // A 40-high field: 28 x 28, 34 pixels from the right edge, 6 from the top.
    EXPECT_EQ (field.clearButtonArea, juce::Rectangle<float> ((float) field.getWidth() - 34.0f, 6.0f, 28.0f, 28.0f));

    int changes = 0;
    field.onTextChange = [&] { ++changes; };
    // The area is in the field's own coordinates. With a width of 180 it starts at x 146, so its
    // centre is (160, 20).
    const auto centre = field.clearButtonArea.getCentre();
    field.mouseUp (at (field, centre.x, centre.y));
    // Change reports arrive through the message loop. Without this wait the count below would be
    // zero even if clearing did send one.
    pump (20);
    EXPECT_EQ (field.getText(), "");
    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (confirmed.isEmpty());   // emptied, but nothing confirmed yet

    overlay.okButton->onClick();
    EXPECT_EQ (confirmed, juce::StringArray { "" });

    // A release elsewhere in the field leaves the text alone.
    show ("kept");
    // x 5 lies far left of the clear square, which spans 146 to 174.
    field.mouseUp (at (field, 5.0f, 20.0f));
    EXPECT_EQ (field.getText(), "kept");
}

TEST_F (MobileEditor, ConfirmAndCancelPaths)
{
    struct Case
    {
        // Names the case in failure messages, since all four run through the same loop.
        const char* name;
        std::function<void (MobileStyleTextEditor&)> act;
        bool confirms;
    };
    const std::vector<Case> cases {
        { "OK button", [] (auto& o) { o.okButton->onClick(); }, true },
        { "Return", [] (auto& o) { o.textEditor.onReturnKey(); }, true },
        { "Escape", [] (auto& o) { o.textEditor.onEscapeKey(); }, false },
        { "tap outside the field", [] (auto& o) { o.mouseUp (at (o, 2.0f, 290.0f)); }, false },
    };

    for (auto& c : cases)
    {
        // Clearing first keeps a text confirmed by one case from counting for the next. The field
        // then gets "new" after opening with "old", so a confirmation that handed back the text
        // given to ShowHide would fail.
        confirmed.clear();
        show ("old");
        overlay.textEditor.setText ("new", false);
        c.act (overlay);
        EXPECT_FALSE (overlay.isVisible()) << c.name;
        EXPECT_EQ (confirmed, c.confirms ? juce::StringArray { "new" } : juce::StringArray()) << c.name;
    }

    // A tap inside the field keeps the overlay open.
    show ("old");
    // The field's bounds are relative to the overlay, so their centre can go into an overlay event
    // without conversion.
    const auto inField = overlay.textEditor.getBounds().getCentre().toFloat();
    overlay.mouseUp (at (overlay, inField.x, inField.y));
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (confirmed.isEmpty());
}

// The first part runs with the default settings, which neither filter nor shorten. Each later part
// sets its options before calling show() again.
TEST_F (MobileEditor, TypingRespectsUpperCaseAndRestrictions)
{
    show ("");
    overlay.textEditor.insertTextAtCaret ("any text of any length, 123 !?");
    EXPECT_EQ (overlay.textEditor.getText(), "any text of any length, 123 !?");

    overlay.upperCase = true;
    show ("");
    overlay.textEditor.insertTextAtCaret ("abc");
    pump (30);   // the editor reports text changes asynchronously
    EXPECT_EQ (overlay.textEditor.getText(), "ABC");

    overlay.upperCase = false;
    overlay.maxLength = 4;
    overlay.allowedCharacters = "0123456789";
    show ("");
    // Disallowed characters go before the length is cut: "12ab345" becomes "12345", then "1234".
    // Cutting to four first would leave "12ab" and end as "12".
    overlay.textEditor.insertTextAtCaret ("12ab345");
    EXPECT_EQ (overlay.textEditor.getText(), "1234");
}

TEST_F (MobileEditor, FieldColoursFollowTheLookAndFeelLabelBackground)
{
    juce::LookAndFeel_V4 lf;
    lf.setColour (juce::Label::backgroundColourId, juce::Colours::white);
    parent.setLookAndFeel (&lf);
    show();
    EXPECT_EQ (overlay.textEditor.findColour (juce::TextEditor::backgroundColourId), juce::Colours::white);
    EXPECT_EQ (overlay.textEditor.findColour (juce::TextEditor::textColourId), juce::Colours::black);
    // The overlay's own colour stays black: it paints itself with it.
    EXPECT_EQ (overlay.findColour (juce::Label::backgroundColourId), juce::Colours::black);
    // lf is a local, but parent belongs to the fixture and outlives it, so the pointer has to be
    // dropped before this function returns.
    parent.setLookAndFeel (nullptr);
}
