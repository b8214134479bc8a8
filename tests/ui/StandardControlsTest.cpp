/*
 * Builds small layouts from XML and compares the resulting JUCE controls with the attributes they
 * came from, one test for each group of control types. The fixture's build fills one list per
 * control kind, findById fetches a control from there, and its caption is a separate label whose
 * ID is "label_for_" followed by the control's own. Attribute text follows the rules for numbers,
 * booleans and colours, including what an empty or missing value means. Labels and a page with all
 * standard types are also rendered to an image, because some results show only in the painted
 * pixels.
 */
#include "TestPaths.h"
#include "UiTestSupport.h"

namespace
{
using uitest::UiFixture;
using uitest::onePanel;

TEST_F (UiFixture, SliderOrientationsTextBoxesAndCaptions)
{
    // The three sliders differ in what they leave out: v has no Step, h has no Orientation, and i
    // has no Label, Min or Default. The checks below therefore cover defaults as well as given
    // values.
    build (onePanel (R"(<Parameter ID="v" Type="Slider" Label="Vert" Min="0" Max="1" Default="0.25" PosX="10" PosY="40" Width="30" Height="200">
                          <Slider Orientation="Vertical" ShowLabel="Left"/></Parameter>
                        <Parameter ID="h" Type="Slider" Label="Horiz" Min="-5" Max="5" Step="0.5" Default="1" PosX="100" PosY="40" Width="300" Height="24">
                          <Slider LabelWidth="80" ShowLabel="Top"/></Parameter>
                        <Parameter ID="i" Type="Slider" Max="10" Step="1" PosX="100" PosY="100" Width="120" Height="24">
                          <Slider Orientation="IncDec"/></Parameter>)"));
    auto* v = PluginUI::findById (ui->sliders, "v");
    auto* h = PluginUI::findById (ui->sliders, "h");
    auto* i = PluginUI::findById (ui->sliders, "i");
    // One check for all three pointers, since each of them is dereferenced below.
    ASSERT_TRUE (v != nullptr && h != nullptr && i != nullptr);

    EXPECT_EQ (v->getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (v->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (v->getNumDecimalPlacesToDisplay(), 2);
    EXPECT_EQ (v->getBounds(), juce::Rectangle<int> (10, 40, 30, 200));
    EXPECT_DOUBLE_EQ (v->getValue(), 0.25);
    EXPECT_DOUBLE_EQ (v->getDoubleClickReturnValue(), 0.25);
    // The addresses are compared: the control must use the engine's own look-and-feel object, not
    // just an equal one.
    EXPECT_EQ (&v->getLookAndFeel(), &ui->engineLookAndFeel);
    EXPECT_EQ (v->findColour (juce::Slider::thumbColourId), juce::Colours::white);
    EXPECT_FALSE (PluginUI::findById (ui->labels, "label_for_v")->isAttachedOnLeft());   // vertical: caption on top

    EXPECT_EQ (h->getSliderStyle(), juce::Slider::LinearHorizontal);
    // The caption width is taken from the left of the given area even though this caption sits on
    // top: x = 100 + 80 = 180 and width = 300 - 80 = 220.
    EXPECT_EQ (h->getBounds(), juce::Rectangle<int> (180, 40, 220, 24));
    EXPECT_EQ (h->getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (h->getTextBoxWidth(), 40);
    EXPECT_TRUE (h->isTextBoxEditable());
    EXPECT_DOUBLE_EQ (h->getInterval(), 0.5);
    EXPECT_DOUBLE_EQ (h->getMinimum(), -5.0);
    EXPECT_FALSE (PluginUI::findById (ui->labels, "label_for_h")->isAttachedOnLeft());

    EXPECT_EQ (i->getSliderStyle(), juce::Slider::IncDecButtons);
    // A caption is always made, even with an empty Label, on the left unless ShowLabel is "Top".
    auto* caption = PluginUI::findById (ui->labels, "label_for_i");
    // The pointer is checked before use because an empty Label could also have meant no caption,
    // as it does for a text editor.
    ASSERT_NE (caption, nullptr);
    EXPECT_TRUE (caption->getText().isEmpty());
    EXPECT_TRUE (caption->isAttachedOnLeft());
}

TEST_F (UiFixture, ComboBoxItemsSelectionAndCaption)
{
    // Box a covers a fractional default below the first item ID and a boolean in capitals. Box b
    // covers a default between two IDs and an item tag in lower case.
    build (onePanel (R"(<Parameter ID="a" Type="ComboBox" Default="0.7"><ComboBox Editable="TRUE"><Item ID="1" Text="one"/><Item ID="2" Text="two"/></ComboBox></Parameter>
                        <Parameter ID="b" Type="ComboBox" Label="B" Default="2.9"><ComboBox LabelPosition="Left"><Item ID="1" Text="one"/><Item ID="2" Text="two"/><item ID="3" Text="lower"/></ComboBox></Parameter>)"));
    auto* a = PluginUI::findById (ui->comboBoxes, "a");
    auto* b = PluginUI::findById (ui->comboBoxes, "b");
    ASSERT_TRUE (a != nullptr && b != nullptr);
    EXPECT_EQ (a->getSelectedId(), 0);   // 0.7 cut to item ID 0: nothing selected
    EXPECT_TRUE (a->isTextEditable());
    EXPECT_EQ (a->getNumItems(), 2);
    // The default of 2.9 is cut to 2, not rounded to 3.
    EXPECT_EQ (b->getSelectedId(), 2);
    EXPECT_EQ (b->getNumItems(), 2);      // Item tags match exactly
    EXPECT_FALSE (b->isTextEditable());
    EXPECT_EQ (&b->getLookAndFeel(), &ui->engineLookAndFeel);

    auto* captionA = PluginUI::findById (ui->labels, "label_for_a");
    ASSERT_NE (captionA, nullptr);
    EXPECT_TRUE (captionA->getText().isEmpty());
    // Without LabelPosition the caption is placed on top; only b asks for the left.
    EXPECT_FALSE (captionA->isAttachedOnLeft());
    EXPECT_TRUE (PluginUI::findById (ui->labels, "label_for_b")->isAttachedOnLeft());
    // Selecting the default while building does not count as a change made by the user.
    EXPECT_TRUE (reports.empty());
}

TEST_F (UiFixture, ButtonsStartStatesEdgesAndColours)
{
    // The three radio buttons share group 3 and cover the Edge values: a lower-case word, none at
    // all, and a longer word in capitals. The element inside the toggle button holds an attribute
    // that has no effect.
    build (onePanel (R"(<Parameter ID="t" Type="ToggleButton" Label="Check" Default="0.5"><ToggleButton Ignored="1"/></Parameter>
                        <Parameter ID="l" Type="RadioButton" Label="L"><RadioButton GroupID="3" Edge="left" OffColor="0xFF000000" OnColor="0xFFFFFFFF"/></Parameter>
                        <Parameter ID="m" Type="RadioButton" Label="M" Default="1"><RadioButton GroupID="3"/></Parameter>
                        <Parameter ID="r" Type="RadioButton" Label="R"><RadioButton GroupID="3" Edge="RIGHTMOST" OffColor=""/></Parameter>
                        <Parameter ID="x" Type="TextButton" Label="Push" Default="1"><TextButton Color="0xFF123456"/></Parameter>)"));
    auto* t = PluginUI::findById (ui->toggleButtons, "t");
    ASSERT_NE (t, nullptr);
    // The default of 0.5 is above zero and so counts as on.
    EXPECT_TRUE (t->getToggleState());
    EXPECT_EQ (t->getButtonText(), "Check");

    auto* l = PluginUI::findById (ui->textButtons, "l");
    auto* m = PluginUI::findById (ui->textButtons, "m");
    auto* r = PluginUI::findById (ui->textButtons, "r");
    ASSERT_TRUE (l != nullptr && m != nullptr && r != nullptr);
    // Edge names the place of the button in a row, so the flag is for the opposite side: the left
    // button joins its neighbour on the right. Without Edge a button joins on both sides. Case is
    // ignored, and "RIGHTMOST" counts as right.
    EXPECT_EQ (l->getConnectedEdgeFlags(), (int) juce::Button::ConnectedOnRight);
    EXPECT_EQ (m->getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    EXPECT_EQ (r->getConnectedEdgeFlags(), (int) juce::Button::ConnectedOnLeft);
    EXPECT_EQ (l->getRadioGroupId(), 3);
    EXPECT_TRUE (l->getClickingTogglesState());
    EXPECT_TRUE (m->getToggleState());
    // The two colours swap roles with the state: while off, the button is filled with OffColor and
    // its text uses OnColor; while on, the text uses OffColor.
    EXPECT_EQ (l->findColour (juce::TextButton::buttonColourId).getARGB(), 0xFF000000u);
    EXPECT_EQ (l->findColour (juce::TextButton::textColourOffId).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (l->findColour (juce::TextButton::textColourOnId).getARGB(), 0xFF000000u);
    // isColourSpecified looks only at colours set on the button itself. findColour would not do
    // here, because it falls back to the look-and-feel and returns a colour in either case.
    EXPECT_FALSE (r->isColourSpecified (juce::TextButton::buttonColourId));   // empty: not applied

    auto* x = PluginUI::findById (ui->textButtons, "x");
    EXPECT_EQ (x->findColour (juce::TextButton::buttonColourId).getARGB(), 0xFF123456u);
    EXPECT_FALSE (x->getToggleState());     // a TextButton takes no start state
    // A TextButton is named after its Label, whereas text editors and groups are named after their
    // ID.
    EXPECT_EQ (x->getName(), "Push");
    EXPECT_TRUE (reports.empty());
}

TEST_F (UiFixture, LabelsFontStyleJustificationAndPaintedBackground)
{
    // The first label has tabs around and between its words and mixes the case of its style names.
    // The second is very low, has an empty colour and names a font file that does not exist.
    build (onePanel (R"(<Parameter ID="a" Type="Label" PosX="0" PosY="0" Width="60" Height="40">
                          <Label Color="0xFF00FF00" BackgroundColor="#FF0000FF" Style="bold ITALIC" Justify="Centered">	 Hi	there 	</Label></Parameter>
                        <Parameter ID="b" Type="Label" Height="6"><Label Color="" FontFace="missing.ttf">invisible</Label></Parameter>)"));
    auto* a = PluginUI::findById (ui->labels, "a");
    auto* b = PluginUI::findById (ui->labels, "b");
    ASSERT_TRUE (a != nullptr && b != nullptr);
    // Tabs are removed even between words, which is why the two words run together; the blanks at
    // the ends are trimmed.
    EXPECT_EQ (a->getText(), "Hithere");
    EXPECT_TRUE (a->getFont().isBold());
    EXPECT_TRUE (a->getFont().isItalic());
    // The font height follows from the label height of 40: (40 - 4) x 0.75 = 27.
    EXPECT_FLOAT_EQ (a->getFont().getHeight(), 27.0f);
    EXPECT_EQ (a->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (b->getJustificationType(), juce::Justification::centredLeft);
    // With a height of 6 the lower bound applies: 6 - 4 = 2 is raised to 8, and 8 x 0.75 = 6.
    EXPECT_FLOAT_EQ (b->getFont().getHeight(), 6.0f);   // max (h - 4, 8) x 0.75
    // A font file that cannot be found leaves the label with the default typeface.
    EXPECT_EQ (b->getFont().getTypefaceName(), juce::Font().getTypefaceName());

    // The label is rendered on its own, so the coordinates count from its own corner, where only
    // background is expected.
    const auto image = widgettest::render (*a);
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xFF0000FFu);
    // Smoothed edges mix the text colour with the blue behind it, so the test counts clearly green
    // pixels instead of looking for the exact colour.
    EXPECT_GT (uitest::countPixels (image, [] (juce::Colour c) { return c.getGreen() > 200 && c.getBlue() < 100; }), 10);

    // An empty Color makes the text invisible.
    const auto invisible = widgettest::render (*b);
    // This label has no background either, so not a single pixel may be painted.
    EXPECT_EQ (uitest::countPixels (invisible, [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
}

TEST_F (UiFixture, TextEditorSettings)
{
    // The first editor gets text with a colon, which its allowed characters do not include, and
    // blanks at both ends. The second gives no Multiline and is the one that shows the default.
    build (onePanel (R"(<Parameter ID="single" Type="TextEditor" Height="30"><TextEditor Color="0xFF202020" Multiline="false" MaxLength="5" InputRestriction="0123456789">  12:34 </TextEditor></Parameter>
                        <Parameter ID="multi" Type="TextEditor" Label="Notes" Height="50"><TextEditor ReadOnly="yes" Color="0xFFF0F0F0" LabelPosition="Left"/></Parameter>)"));
    auto* single = PluginUI::findById (ui->textEditors, "single");
    auto* multi = PluginUI::findById (ui->textEditors, "multi");
    ASSERT_TRUE (single != nullptr && multi != nullptr);

    EXPECT_FALSE (single->isMultiLine());
    EXPECT_EQ (single->getLeftIndent(), 4);
    EXPECT_EQ (single->getTopIndent(), 2);
    // Once trimmed, the text is five characters long and just fits MaxLength.
    EXPECT_EQ (single->getText(), "12:34");   // the initial text bypasses the input filter
    EXPECT_EQ (single->getName(), "single");
    EXPECT_FALSE (single->getReturnKeyStartsNewLine());
    EXPECT_FLOAT_EQ (single->getFont().getHeight(), 24.0f);
    // No TextColor on a dark background: a light text colour.
    EXPECT_GT (single->findColour (juce::TextEditor::textColourId).getBrightness(), 0.8f);
    EXPECT_EQ (PluginUI::findById (ui->labels, "label_for_single"), nullptr);   // no Label, no caption

    // An editor is multi-line unless Multiline says otherwise.
    EXPECT_TRUE (multi->isMultiLine());
    EXPECT_TRUE (multi->isReadOnly());
    EXPECT_FALSE (multi->getReturnKeyStartsNewLine());
    // On the light background the automatic text colour is dark, the reverse of the first editor.
    EXPECT_LT (multi->findColour (juce::TextEditor::textColourId).getBrightness(), 0.2f);
    ASSERT_NE (PluginUI::findById (ui->labels, "label_for_multi"), nullptr);
    EXPECT_TRUE (PluginUI::findById (ui->labels, "label_for_multi")->isAttachedOnLeft());
}

TEST_F (UiFixture, GroupFrameColours)
{
    build (onePanel (R"(<Parameter ID="g" Type="Group" Label="Generator" LabelColor="0xFFC8C8CA" Shadow="0xFF000000,5,1,1" PosX="5" PosY="6" Width="200" Height="100"/>)"));
    ASSERT_EQ (ui->groups.size(), 1);
    auto* g = ui->groups[0];
    // The ID serves as component ID and as name; the visible title comes from Label alone.
    EXPECT_EQ (g->getComponentID(), "g");
    EXPECT_EQ (g->getName(), "g");
    EXPECT_EQ (g->getText(), "Generator");
    EXPECT_EQ (g->getBounds(), juce::Rectangle<int> (5, 6, 200, 100));
    EXPECT_EQ (g->findColour (juce::GroupComponent::textColourId).getARGB(), 0xFFC8C8CAu);
    // The outline is derived from the label colour. darker (0.8) divides each channel by 1.8 and
    // cuts the result: 200 becomes 111 (0x6F) and 202 becomes 112 (0x70), while alpha stays the
    // same.
    EXPECT_EQ (g->findColour (juce::GroupComponent::outlineColourId), juce::Colour (0xFFC8C8CA).darker (0.8f));
    EXPECT_EQ (g->findColour (juce::GroupComponent::outlineColourId).getARGB(), 0xFF6F6F70u);
    EXPECT_TRUE (ui->shadows.isEmpty());   // a Group reads no Shadow
}
} // namespace

namespace
{
TEST_F (UiFixture, EveryStandardTypeOnOnePagePaints)
{
    // The seed layout of the fuzz corpus holds one control of every standard type.
    const auto layoutFile = testpaths::sourceDir().getChildFile ("tests/fuzz/layout/corpus/standard-types.xml");
    build (layoutFile.loadFileAsString());
    // A layout that could not be loaded would not give this width, so the test stops here before
    // it dereferences controls that do not exist.
    ASSERT_EQ (ui->getWidth(), 640);
    EXPECT_EQ (ui->sliders.size(), 3);
    EXPECT_EQ (ui->comboBoxes.size(), 1);
    EXPECT_EQ (ui->toggleButtons.size(), 1);
    EXPECT_EQ (ui->textButtons.size(), 3);
    EXPECT_EQ (ui->textEditors.size(), 2);
    EXPECT_EQ (ui->groups.size(), 1);
    EXPECT_EQ (ui->shadows.size(), 2);
    EXPECT_EQ (ui->backgrounds.size(), 1);

    const auto image = widgettest::render (*ui);
    // Kept beside the build for a look at the result.
    juce::File shot (testpaths::binaryDir().getChildFile ("ui-standard-types.png"));
    // A JUCE file stream writes at the end of an existing file, so the picture of an earlier run
    // has to go first.
    shot.deleteFile();
    // The picture is only an aid: if the file cannot be opened, the test carries on without it.
    if (juce::FileOutputStream out (shot); out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);

    // The "on" radio segment (QF) is filled with its OnColor; the page shows its colour.
    const auto qf = PluginUI::findById (ui->textButtons, "r1")->getBoundsInParent().getCentre() + juce::Point<int> (0, 30);
    // (JUCE's look-and-feel shifts the saturation a little, so look for a strong red.)
    auto redNear = [&image] (juce::Point<int> p)
    {
        // The search covers 41 by 17 pixels around the point, so that the button's text or its
        // smoothed edges at the very centre do not decide the result.
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -20; dx <= 20; ++dx)
                if (auto c = image.getPixelAt (p.x + dx, p.y + dy); c.getRed() > 180 && c.getGreen() < 60 && c.getBlue() < 60)
                    return true;
        return false;
    };
    EXPECT_TRUE (redNear (qf));
    // The window moves 60 to the right and then spans 40 to 80 from the first centre, which keeps
    // it clear of the 20 pixels searched on each side before.
    EXPECT_FALSE (redNear (qf + juce::Point<int> (60, 0)));   // the "off" segment FF
    EXPECT_EQ (image.getPixelAt (5, 300).getARGB(), 0xFF404044u);
    // Beneath the text button's lower right corner lies its shadow: darker than the page.
    const auto tb = PluginUI::findById (ui->textButtons, "tb")->getBoundsInParent().translated (0, 30);
    // getRight and getBottom already lie just outside the button, so the sample is the second
    // pixel beyond the corner. The page has a brightness of 68 / 255, about 0.27, and the margin
    // of 0.05 demands a visible shadow rather than a rounding difference.
    EXPECT_LT (image.getPixelAt (tb.getRight() + 1, tb.getBottom() + 1).getBrightness(), juce::Colour (0xFF404044).getBrightness() - 0.05f);
}
} // namespace
