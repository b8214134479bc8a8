// The front-panel widgets built from layout Parameters: the shipped panel's own
// controls and the attributes their builders read.

#include "ui/builders/LayoutTypeBuilders.h"

#include "ui/EmbeddedResources.h"
#include "ui/LayoutValues.h"
#include "ui/PluginUI.h"
#include "widgets/KelRockerSwitch.h"
#include "widgets/KelSquareButton2.h"

#include "BuilderFixture.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using uitest::Report;
}   // namespace

// Values travel both ways here. A value set through the engine changes the box without a report,
// while a pick by the user is reported with the item's ID, not its index. The expected texts,
// colours and sizes come from the embedded layout, so a change to that panel has to be matched
// here.
TEST_F (LayoutBuilders, FrontPanelFrameRateBox)
{
    // build returns null when the builder added nothing, and this dereference does not check for
    // it, so the test relies on the embedded layout holding a usable box.
    auto& box = *build<KelCustomComboBox> (layout::buildCustomComboBox, frontPanel ("cmb_GenFPS"), ui.customComboBoxes);
    EXPECT_EQ (box.getComponentID(), "cmb_GenFPS");
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (150, 400, 180, 30));
    EXPECT_EQ (box.getParentComponent(), &page);
    ASSERT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getItem (3)->getText(), "30 Drop Frame");
    // Item IDs count from 1 while getItem counts from 0, so index 3 carries ID 4.
    EXPECT_EQ (box.getItem (3)->itemId, 4);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getText(), "24");
    EXPECT_EQ (box.itemWidth, 180);
    EXPECT_EQ (box.itemHeight, 26);
    // The font follows the box height: (30 - 4) x 0.75 = 19.5.
    EXPECT_FLOAT_EQ (box.getFont().getHeight(), 19.5f);
    EXPECT_EQ (box.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xFF303030));
    EXPECT_EQ (box.findColour (juce::Label::backgroundColourId), juce::Colour (0xFF202020));
    EXPECT_EQ (box.getItem (0)->findColour (juce::Label::textColourId), juce::Colour (0xFFA0A0A0));
    EXPECT_FALSE (box.isColourSpecified (juce::ComboBox::outlineColourId));   // OutlineColor=""

    auto* caption = captionFor ("cmb_GenFPS");
    ASSERT_NE (caption, nullptr);
    EXPECT_EQ (caption->getText(), "Generator Frame Rate:");
    EXPECT_FALSE (caption->isAttachedOnLeft());

    // The fraction is cut off, not rounded: 3.7 selects ID 3, "30". Rounding would select ID 4,
    // "30 Drop Frame".
    ui.setValueById ("cmb_GenFPS", 3.7f);
    EXPECT_EQ (box.getText(), "30");
    EXPECT_TRUE (reports.empty());

    box.getItem (1)->onClick (2);   // the user picks "25"
    EXPECT_EQ (reports, std::vector<Report> ({ { "TFRM", "cmb_GenFPS", 2.0 } }));
}

// A box only 10 px high reaches the lower limit of the font calculation, since 10 - 4 = 6 is
// raised to 8 before scaling. The empty Label must produce no caption at all, rather than an empty
// one.
TEST_F (LayoutBuilders, ComboBoxFontAndDefaults)
{
    auto& box = *build<KelCustomComboBox> (layout::buildCustomComboBox,
                                           contextFor ("<Parameter ID=\"c\" Type=\"CustomComboBox\" Label=\"\" PosX=\"0\" PosY=\"0\" Width=\"100\" Height=\"10\" Default=\"0\">"
                                                       "<CustomComboBox FontFace=\"LCD7segment.ttf\" ItemWidth=\"0\"><Item ID=\"1\" Text=\"-\"/></CustomComboBox></Parameter>"),
                                           ui.customComboBoxes);
    EXPECT_FLOAT_EQ (box.getFont().getHeight(), 6.0f);   // max (10 - 4, 8) x 0.75
    // A typeface other than the default one shows that FontFace was found and applied; a failed
    // lookup that fell back to the default would give equal pointers.
    EXPECT_NE (box.getFont().getTypefacePtr(), juce::Font().getTypefacePtr());
    EXPECT_EQ (box.itemWidth, 0);
    // An item whose text is a single "-" becomes a separator, even though it has an ID.
    EXPECT_TRUE (box.getItem (0)->isSeparator);
    EXPECT_EQ (captionFor ("c"), nullptr);
}

// Rocker switches and square buttons share ui.toggleButtons, so build casts the last entry to the
// wanted type. The test then follows the state in both directions: a release of the mouse flips
// the lever and is reported, while a value coming from the engine moves the lever silently.
TEST_F (LayoutBuilders, FrontPanelRockerSwitchReportsThroughTheEngine)
{
    auto& sw = *build<KelRockerSwitch> (layout::buildRockerSwitch, frontPanel ("btn_MTC_Type"), ui.toggleButtons);
    EXPECT_EQ (ui.toggleButtons.getLast(), &sw);
    EXPECT_EQ (sw.onLabel, "FF");
    EXPECT_EQ (sw.offLabel, "QF");
    EXPECT_TRUE (sw.isFullSize());
    EXPECT_FALSE (sw.getToggleState());
    ASSERT_NE (captionFor ("btn_MTC_Type"), nullptr);
    EXPECT_EQ (captionFor ("btn_MTC_Type")->getText(), "MTC Send Type:");

    // The lever starts off, so one release inside the switch turns it on and sends 1.
    sw.mouseUp (widgettest::mouseEvent (sw, { { 50.0f, 15.0f } }));
    EXPECT_EQ (reports, std::vector<Report> ({ { "TFRM", "btn_MTC_Type", 1.0 } }));

    ui.setValueById ("btn_MTC_Type", 0.0f);   // posted: no report, lever follows at once
    EXPECT_FALSE (sw.getToggleState());
    // The count is still the one from the mouse release. A second report here would mean that
    // values set by the engine are echoed back to it.
    EXPECT_EQ (reports.size(), 1u);
}

// Style is matched with its exact case: "Rounded" gives a radius of 7, but "rounded" is not
// recognised and gets square corners like "Normal". "Oval" uses half the height, 30 / 2 = 15.
TEST_F (LayoutBuilders, RockerSwitchStyles)
{
    struct Case
    {
        const char* style;
        float radius;
    };
    // The four switches share the ID "r". That does no harm, because build returns the entry just
    // added instead of searching by ID.
    for (auto c : { Case { "Oval", 15.0f }, Case { "Rounded", 7.0f }, Case { "rounded", 0.0f }, Case { "Normal", 0.0f } })
    {
        auto& sw = *build<KelRockerSwitch> (layout::buildRockerSwitch,
                                            contextFor (juce::String ("<Parameter ID=\"r\" Type=\"RockerSwitch\" Default=\"1\" Width=\"100\" Height=\"30\" "
                                                                      "Shadow=\"0xFF000000,4,2,2\"><RockerSwitch Style=\"")
                                                        + c.style + "\"/></Parameter>"),
                                            ui.toggleButtons);
        EXPECT_FLOAT_EQ (sw.getCornerRadius(), c.radius) << c.style;
        EXPECT_TRUE (sw.getToggleState()) << c.style;   // Default 1
    }
    // Each of the four builds adds its own shadow to the engine. The size is asserted first
    // because the next line reads the first entry.
    ASSERT_EQ (ui.shadows.size(), 4);
    EXPECT_EQ (ui.shadows[0]->getShape().getBounds(), juce::Rectangle<float> (4.0f - 2.0f, 4.0f - 2.0f, 80.0f, 30.0f));
}

TEST_F (LayoutBuilders, FrontPanelMeterAndHoldTimes)
{
    auto& meter = *build<KelVuMeter2> (layout::buildVuMeter, frontPanel ("vuMeter"), ui.vuMeters);
    EXPECT_EQ (meter.backgroundColour, juce::Colour (0xFF202020));
    EXPECT_EQ (meter.segmentColours.size(), 22);
    EXPECT_EQ (meter.segmentColours[16], KelVuMeter2::yellowColour());
    EXPECT_FLOAT_EQ (meter.dbMin, -72.0f);
    EXPECT_FLOAT_EQ (meter.dbMax, 0.0f);
    EXPECT_FALSE (meter.linearScale);
    EXPECT_EQ (meter.getBounds(), juce::Rectangle<int> (940, 100, 40, 220));
    // The engine passes a linear gain and the meter shows its place on the decibel scale: 0.1 is
    // -20 dB, and (-20 + 72) / 72 = 52 / 72, about 0.722.
    ui.setValueById ("vuMeter", 0.1f);
    EXPECT_NEAR (meter.level, 52.0f / 72.0f, 1.0e-5f);

    struct Case
    {
        const char* holdTime;
        int frames;
    };
    // HoldTime is in seconds, limited to 1 to 10 and multiplied by 30 frames. "9" gives 270, "60"
    // is cut to 10 and gives 300, and "-3" is raised to 1 and gives 30. Text that is not a number
    // reads as 0 and is raised to 1 in the same way.
    for (auto c : { Case { "TFRM", 30 }, Case { "1", 30 }, Case { "2", 60 }, Case { "9", 270 }, Case { "10", 300 }, Case { "60", 300 }, Case { "-3", 30 } })
    {
        auto& m = *build<KelVuMeter2> (layout::buildVuMeter,
                                       contextFor (juce::String ("<Parameter ID=\"m\" Type=\"vuMeter\"><vuMeter HoldPeak=\"true\" HoldTime=\"") + c.holdTime + "\"/></Parameter>"),
                                       ui.vuMeters);
        EXPECT_EQ (m.holdFrames, c.frames) << c.holdTime;
        EXPECT_TRUE (m.holdPeak);
        EXPECT_TRUE (m.segmentColours.isEmpty());   // absent counts are 0
    }
}

// A momentary value of 0 means the button latches: one click leaves it on and reports 1.
TEST_F (LayoutBuilders, FrontPanelGenerateButtonLatchesAndReports)
{
    auto& button = *build<KelSquareButton2> (layout::buildSquareButton, frontPanel ("btn_Generate"), ui.toggleButtons);
    EXPECT_EQ (button.momentary, 0);
    EXPECT_EQ (button.textOff, "GENERATE");
    EXPECT_EQ (button.textOn, "STOP");
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0xFF808880));
    EXPECT_EQ (captionFor ("btn_Generate"), nullptr);

    button.triggerClick();
    // triggerClick only posts the click to the message queue, so nothing has happened when it
    // returns. The messages must be pumped before the toggle state and the report can be checked.
    ASSERT_TRUE (widgettest::pumpUntil ([this] { return ! reports.empty(); }));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (reports, std::vector<Report> ({ { "TFRM", "btn_Generate", 1.0 } }));
}

// Label has two uses. With both TextOn and TextOff given it becomes a separate caption. Otherwise
// there is no caption: with neither text the label is written on the button for both states, and
// with TextOff alone that text serves both.
TEST_F (LayoutBuilders, SquareButtonCaptionRulesAndMomentaryClicks)
{
    struct Case
    {
        const char* attributes;
        bool caption;
        const char* off;
        const char* on;
    };
    const Case cases[] = {
        { "TextOn=\"B\" TextOff=\"A\"", true, "A", "B" },
        { "", false, "Gen", "Gen" },
        { "TextOff=\"A\"", false, "A", "A" },
    };
    int n = 0;
    for (auto c : cases)
    {
        // Each case needs its own ID, because captionFor searches by ID. With a shared one, the
        // second case would find the caption made by the first and fail.
        const juce::String id = "sq" + juce::String (n++);
        auto& button = *build<KelSquareButton2> (layout::buildSquareButton,
                                                 contextFor ("<Parameter ID=\"" + id + "\" Type=\"SquareButton\" Label=\"Gen\" Width=\"80\" Height=\"40\">"
                                                                                       "<SquareButton ButtonType=\"Momentary\" Disabled=\"true\" "
                                                             + c.attributes + "/></Parameter>"),
                                                 ui.toggleButtons);
        EXPECT_EQ (captionFor (id) != nullptr, c.caption) << c.attributes;
        EXPECT_EQ (button.textOff, juce::String (c.off)) << c.attributes;
        EXPECT_EQ (button.textOn, juce::String (c.on)) << c.attributes;
        EXPECT_FALSE (button.isEnabled());
        EXPECT_EQ (button.momentary, 1);
        // The handler is called directly, which works although the button is disabled. A momentary
        // button does not stay on, so its click reports 0.
        button.onClick();
        EXPECT_EQ (reports.back(), (Report { "TFRM", id, 0.0 }));
    }
}

TEST_F (LayoutBuilders, ImageButtonsNeedTheirImage)
{
    auto* logo = build<SingleFrameImgButton> (layout::buildSingleImgButton, frontPanel ("btn_About"), ui.singleImgButtons);
    ASSERT_NE (logo, nullptr);
    EXPECT_TRUE (logo->image.isValid());
    EXPECT_FLOAT_EQ (logo->opacity, 1.0f);
    logo->onClick();
    EXPECT_EQ (reports, std::vector<Report> ({ { "TFRM", "btn_About", 0.0 } }));

    // Counted after the first button, so the comparison covers just the two failed builds. Both
    // have a Label, and neither may leave a caption without a button.
    const int labelsBefore = ui.labels.size();
    EXPECT_EQ (build<SingleFrameImgButton> (layout::buildSingleImgButton,
                                            contextFor ("<Parameter ID=\"x\" Type=\"SingleImgButton\" Label=\"Caption\">"
                                                        "<SingleImgButton ButtonImage=\"missing.png\"/></Parameter>"),
                                            ui.singleImgButtons),
               nullptr);
    EXPECT_EQ (build<ImgToggleButton> (layout::buildImgButton,
                                       contextFor ("<Parameter ID=\"y\" Type=\"ImgButton\" Label=\"Caption\"><ImgButton ButtonImage=\"\"/></Parameter>"),
                                       ui.imgToggleButtons),
               nullptr);
    EXPECT_EQ (ui.singleImgButtons.size(), 1);
    EXPECT_TRUE (ui.imgToggleButtons.isEmpty());
    EXPECT_EQ (ui.labels.size(), labelsBefore);
    // The one child is the button built first. This has to be checked before the next build puts
    // another on the page.
    EXPECT_EQ (page.getNumChildComponents(), 1);

    auto* deaf = build<SingleFrameImgButton> (layout::buildSingleImgButton,
                                              contextFor ("<Parameter ID=\"z\" Type=\"SingleImgButton\"><SingleImgButton ButtonImage=\"logo_Kel_680x219.png\" "
                                                          "Opacity=\"0.5\" Mouse=\"false\"/></Parameter>"),
                                              ui.singleImgButtons);
    ASSERT_NE (deaf, nullptr);
    // Preset to true so that the false checked below can only come from Mouse="false".
    bool self = true, children = true;
    deaf->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FLOAT_EQ (deaf->opacity, 0.5f);
}

// The button type decides how the strip is cut. Latch uses the Frames attribute, 1024 / 4 = 256 px
// each, while Momentary takes 2 frames whatever the attribute says, 1024 / 2 = 512 px each.
TEST_F (LayoutBuilders, FilmStripButtons)
{
    const int stripHeight = resources::image ("reel_1024x1024.png").getHeight();
    struct Case
    {
        const char* type;
        int frames;
        bool latch;
    };
    for (auto c : { Case { "Latch", 4, true }, Case { "Momentary", 2, false } })
    {
        auto* button = build<ImgToggleButton> (layout::buildImgButton,
                                               contextFor (juce::String ("<Parameter ID=\"b\" Type=\"ImgButton\" Default=\"1\" Width=\"64\" Height=\"64\">"
                                                                         "<ImgButton ButtonImage=\"reel_1024x1024.png\" Frames=\"4\" Action=\"Reversed\" ButtonType=\"")
                                                           + c.type + "\"/></Parameter>"),
                                               ui.imgToggleButtons);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->numFrames, c.frames) << c.type;
        EXPECT_EQ (button->frameHeight, stripHeight / c.frames) << c.type;
        EXPECT_TRUE (button->reversedFrames);
        EXPECT_EQ (button->getToggleState(), c.latch) << c.type;   // start state only when latching
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (0, 0, 64, 64));
    }
    // Entry 1 is the momentary button from the second pass. Its click is the only report in the
    // list, so applying Default="1" to the latching button sent none.
    ui.imgToggleButtons[1]->onClick();
    EXPECT_EQ (reports, std::vector<Report> ({ { "TFRM", "b", 0.0 } }));
}

TEST_F (LayoutBuilders, FrontPanelHelpPage)
{
    auto& view = *build<KelHtmlTextEdit> (layout::buildHtmlView, frontPanel ("text_Help"), ui.htmlViews);
    // The view keeps a margin of 5 px at the sides and 10 px above and below: 1024 - 10 = 1014 and
    // 481 - 20 = 461.
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (5, 10, 1014, 461));   // inside the 481-px page below the tab bar
    EXPECT_TRUE (view.getTextView().getText().contains ("Kel Tachyframe"));
    // A caret left at the end of the inserted text could scroll a long page down, so it has to be
    // back at the start.
    EXPECT_EQ (view.getTextView().getCaretPosition(), 0);
    // Fully transparent, so whatever lies behind the view shows through the text.
    EXPECT_EQ (view.getTextView().findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_TRUE (view.showLinkTooltips);
    juce::StringArray urls;
    for (auto& link : view.getLinks())
        urls.add (link.url);
    EXPECT_EQ (urls, juce::StringArray ("https://www.brindlewave.com/tachyframe", "https://github.com/x42/libltc"));

    // A page that cannot be found still gives a view, only with no text. With no background named
    // in the layout it is opaque black, and MobileStyle turns the link tooltips off.
    auto& mobile = *build<KelHtmlTextEdit> (layout::buildHtmlView,
                                            contextFor ("<Parameter ID=\"h\" Type=\"HtmlView\" Width=\"200\" Height=\"100\"><HtmlView MobileStyle=\"true\" src=\"none.htm\"/></Parameter>"),
                                            ui.htmlViews);
    EXPECT_FALSE (mobile.showLinkTooltips);
    EXPECT_TRUE (mobile.getTextView().isEmpty());
    EXPECT_EQ (mobile.getTextView().findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xFF000000));
}
