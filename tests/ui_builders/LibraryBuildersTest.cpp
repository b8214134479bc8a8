// Construction of the library widgets from layout Parameters, through the same
// build context the layout builder hands to every type, and the value reports
// and MIDI messages the built controls send through the engine.

#include "ui/builders/LayoutTypeBuilders.h"

#include "ui/PluginUI.h"
#include "widgets/KelCustomKnob.h"
#include "widgets/KelCustomSlider.h"

#include "BuilderFixture.h"
#include "ValueReports.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
// Film strips and pictures from the program's own embedded resources.
constexpr auto picture = "reel_1024x1024.png";   // 1024 x 1024
// 680 x 219. This picture serves as the handle of the fader and of the XY pad below, and the fader
// test takes its height of 219 off the fader's own height, so a different picture would change the
// expected travel.
constexpr auto logo = "logo_Kel_680x219.png";

using uitest::Report;
}   // namespace

//==============================================================================
TEST_F (LayoutBuilders, TextFieldTakesItsOwnCaptionWidth)
{
    // A reference, not a copy: the builder adds to this engine collection after this line, and the
    // checks below must see the new field.
    auto& fields = ui.textFields;
    build (R"(<Parameter ID="fld_Name" Label="Name:" Type="TextField" PosX="10" PosY="20" Width="100" Height="24">
                <TextField LabelWidth="60"/></Parameter>)",
           layout::buildTextField);
    ASSERT_EQ (fields.size(), 1);
    // The caption is a member of the field and widens it: Width 100 plus LabelWidth 60 gives 160,
    // while position and height stay as written.
    EXPECT_EQ (fields[0]->getBounds(), juce::Rectangle<int> (10, 20, 160, 24));
    EXPECT_EQ (fields[0]->getComponentID(), "fld_Name");
    EXPECT_EQ (fields[0]->label.getText(), "Name:");
    EXPECT_EQ (fields[0]->getParentComponent(), &page);
}

//==============================================================================
TEST_F (LayoutBuilders, ImageTypesWithoutTheirRequiredPictureBuildNothing)
{
    // The five layouts below lack a picture their type cannot do without, either through a file
    // name that is not found or through an empty attribute. The pad does name a valid background,
    // which does not make up for its empty KnobImage.
    auto& knobs = ui.imgKnobs;
    auto& faders = ui.imgSliders;
    auto& pads = ui.padsXY;
    auto& meters = ui.needleMeters;
    auto& animations = ui.animations;
    build (R"(<Parameter ID="k" Label="Knob" Type="ImgKnob"><imgknob KnobImage="missing.png" Frames="4"/></Parameter>)",
           layout::buildImgKnob);
    build (R"(<Parameter ID="s" Label="Fader" Type="ImgSlider"><ImgSlider SliderImage="missing.png"/></Parameter>)",
           layout::buildImgSlider);
    build (R"(<Parameter ID="p" Type="PadXY"><PadXY BackgroundImage="reel_1024x1024.png" KnobImage=""/></Parameter>)",
           layout::buildPadXY);
    build (R"(<Parameter ID="m" Type="NeedleVuMeter"><NeedleVuMeter NeedleImage="nope.png" Frames="3"/></Parameter>)",
           layout::buildNeedleVuMeter);
    build (R"(<Parameter ID="a" Type="ImgAnimation"><ImgAnimation AnimationImage="x.png" Frames="3"/></Parameter>)",
           layout::buildImgAnimation);

    // The refusal has to be complete. The knob and the fader carry a Label, so a builder that made
    // the caption before checking the picture would leave a label behind, in the engine's list or
    // on the page, and the two checks after this sum would show it.
    EXPECT_EQ (knobs.size() + faders.size() + pads.size() + meters.size() + animations.size(), 0);
    EXPECT_EQ (ui.labels.size(), 0);
    EXPECT_EQ (page.getNumChildComponents(), 0);
}

// The start value is set silently: Default 5 shows up as the knob's value but leaves the report
// list empty. Only the later change to 7 reaches the engine's callback, and it arrives as the
// plain value on the 0 to 10 range, not normalised to 0 to 1.
TEST_F (LayoutBuilders, ImgKnobIsAFilmStripKnobThatReportsItsValue)
{
    auto& knobs = ui.imgKnobs;
    // The element name of an ImgKnob is matched in any case by the layout builder.
    build (juce::String (R"(<Parameter ID="knob" Type="ImgKnob" PosX="5" PosY="6" Width="64" Height="64" Min="0" Max="10" Default="5">
                               <ImgKnob KnobImage=")")
               + picture + R"(" Frames="64" Action="Reversed" Disabled="1"/></Parameter>)",
           layout::buildImgKnob);
    ASSERT_EQ (knobs.size(), 1);
    auto& knob = *knobs[0];
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (5, 6, 64, 64));
    // The strip is cut by height: 1024 px over 64 frames gives 16 px a frame.
    EXPECT_EQ (knob.frameHeight, 16);
    EXPECT_TRUE (knob.reversedFrames);
    EXPECT_FALSE (knob.isEnabled());
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 10.0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 5.0);
    EXPECT_TRUE (reports.empty());

    // Disabling a component stops user input, not calls from code, so setValue still moves the
    // knob. The synchronous notification runs before setValue returns, which lets the next line
    // check the report without pumping messages.
    knob.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (reports, (std::vector<Report> { { "TFRM", "knob", 7.0 } }));
}

// The type element is written IMGSLIDER here, so the test also depends on its name being found in
// any case. The handle picture is required but the background is not: one that cannot be loaded
// leaves an invalid image, and the fader is built all the same.
TEST_F (LayoutBuilders, ImgSliderTravelDragDistanceAndShadow)
{
    auto& faders = ui.imgSliders;
    build (juce::String (R"(<Parameter ID="fader" Type="ImgSlider" Width="40" Height="1200" Max="1" Shadow="0x40102030,3,1,2">
                               <IMGSLIDER SliderImage=")")
               + logo + R"(" SliderBackground="missing.png"/></Parameter>)",
           layout::buildImgSlider);
    ASSERT_EQ (faders.size(), 1);
    auto& fader = *faders[0];
    // The handle can move over what its own height leaves free: 1200 - 219 = 981 px.
    EXPECT_EQ (fader.travel, 1200 - 219);
    EXPECT_TRUE (fader.shadowEnabled);
    // The alpha of 0x40 in the Shadow attribute does not reach this field: the fader keeps the
    // same red, green and blue at full opacity. Of the numbers after the colour, the first is the
    // radius and the last the vertical offset.
    EXPECT_EQ (fader.shadow.colour, juce::Colour (0xFF102030u));
    EXPECT_EQ (fader.shadow.radius, 3);
    EXPECT_EQ (fader.shadowOffsetY, 2);
    EXPECT_FALSE (fader.backgroundImage.isValid());
    EXPECT_EQ (ui.shadows.size(), 0);   // the fader's shadow is its own

    fader.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (reports.size(), 1u);
}

// Both types go into the one ui.sliders collection in the order they are built, so slot 0 is the
// slider and slot 1 the knob. The collection is typed on a common base, so each entry is cast and
// checked for null before its own fields are read.
TEST_F (LayoutBuilders, CustomSliderAndKnobJoinTheEngineSliders)
{
    build (R"(<Parameter ID="cs" Label="Level" Type="CustomSlider" PosX="10" PosY="50" Width="150" Height="20" Max="1" Shadow="0xFF000000,4,0,0">
                <CustomSlider Color="0xFF2080C0" MobileStyle="true"/></Parameter>)",
           layout::buildCustomSlider);
    build (R"(<Parameter ID="ck" Label="Gain" Type="CustomKnob" PosX="200" PosY="50" Width="60" Height="80" Max="1">
                <CustomKnob NotchColor="0xFFFF0000" OutlineColor="" ShowTextBox="yes" InnerLabel="dB" LabelPosition="Left"/></Parameter>)",
           layout::buildCustomKnob);

    ASSERT_EQ (ui.sliders.size(), 2);
    auto* slider = dynamic_cast<KelCustomSlider*> (ui.sliders[0]);
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getBounds(), juce::Rectangle<int> (10, 50, 150, 20));
    EXPECT_EQ (slider->colour, juce::Colour (0xFF2080C0u));
    EXPECT_TRUE (slider->mobileStyle);
    EXPECT_EQ (slider->getName(), "Level");

    auto* knob = dynamic_cast<KelCustomKnob*> (ui.sliders[1]);
    ASSERT_NE (knob, nullptr);
    // The knob is a Slider and also a LookAndFeel_V4, and both bases have a findColour. The cast
    // picks the look and feel's colour table, which is where the builder's colours are expected.
    auto& lf = static_cast<juce::LookAndFeel_V4&> (*knob);
    EXPECT_EQ (lf.findColour (juce::Slider::thumbColourId), juce::Colour (0xFFFF0000u));
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0xFF606060u));   // empty: kept
    EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob->innerLabel, "dB");
    EXPECT_EQ (knob->getMouseDragSensitivity(), 128);

    // Captions: above the slider, left of the knob (centred); one shadow, for the slider.
    auto* sliderCaption = PluginUI::findById (ui.labels, "label_for_cs");
    auto* knobCaption = PluginUI::findById (ui.labels, "label_for_ck");
    ASSERT_NE (sliderCaption, nullptr);
    ASSERT_NE (knobCaption, nullptr);
    EXPECT_FALSE (sliderCaption->isAttachedOnLeft());
    EXPECT_TRUE (knobCaption->isAttachedOnLeft());
    EXPECT_EQ (knobCaption->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (ui.shadows.size(), 1);

    // Only the knob changes, so exactly one report may arrive, and it must carry "ck" although the
    // slider shares the collection.
    knob->setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (reports, (std::vector<Report> { { "TFRM", "ck", 0.25 } }));
}

//==============================================================================
TEST_F (LayoutBuilders, SlideMenuCoversTheUiAndHoldsItsItems)
{
    // Two rectangles are in play. The menu component covers the whole 800 x 600 engine, not the
    // 1024 px wide page, while Width and Height from the layout only set shownBounds. The menu
    // starts hidden.
    auto& menus = ui.slideMenus;
    build (R"(<Parameter ID="menu" Label="Options" Type="SlideMenu" Width="220" Height="500">
                <SlideMenu Color="0xFF303030" ItemHeight="40" ItemSpacing="10" AnimationTime="100">
                  <Item ID="1" Text="Open" Shortcut="O"/><Item Text="-"/><Item ID="-1" Text="Last"/>
                </SlideMenu></Parameter>)",
           layout::buildSlideMenu);
    ASSERT_EQ (menus.size(), 1);
    auto& menu = *menus[0];
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    EXPECT_FALSE (menu.isVisible());
    EXPECT_EQ (menu.shownBounds, juce::Rectangle<int> (0, 0, 220, 500));
    EXPECT_EQ (menu.itemHeight, 40);
    // ItemSpacing is not taken as written: 10 in the layout ends up as 4, while ItemHeight and
    // AnimationTime pass through unchanged.
    EXPECT_EQ (menu.itemSpacing, 4);
    EXPECT_EQ (menu.animationTime, 100);
    EXPECT_EQ (menu.panel.title, "Options");
    EXPECT_EQ (menu.panel.colour, juce::Colour (0xFF303030u));
    ASSERT_EQ (menu.items.size(), 3);
    EXPECT_EQ (menu.items[0]->getComponentID(), "1");
    // The "-" item has no ID in the layout and gets -2, which keeps it apart from the last item
    // with its explicit -1.
    EXPECT_EQ (menu.items[1]->getComponentID(), "-2");
    EXPECT_FALSE (static_cast<bool> (menu.onItemSelected));
}

TEST_F (LayoutBuilders, TableListColumnsSelectionAndMobileStyle)
{
    auto& tables = ui.tableLists;
    build (R"(<Parameter ID="table" Type="TableList" PosX="1" PosY="2" Width="300" Height="200">
                <TableList HeaderHeight="22" RowHeight="26" AllowSelection="multi" MobileStyle="1" BackgroundColor="0xFF203040">
                  <Column Title="Name" Width="120" Sortable="true"/><Column Title="Value" Width="80" ReadOnly="1" ToolTip="tip"/>
                </TableList></Parameter>)",
           layout::buildTableList);
    ASSERT_EQ (tables.size(), 1);
    auto& table = *tables[0];
    EXPECT_EQ (table.getBounds(), juce::Rectangle<int> (1, 2, 300, 200));
    EXPECT_EQ (table.table.getHeaderHeight(), 22);
    EXPECT_EQ (table.table.getRowHeight(), 26);
    EXPECT_TRUE (table.selectionEnabled);
    // The layout defines columns but no rows, so the count is set by hand. The list box picks it
    // up in updateContent; before that it knows of no rows and would ignore selectRow.
    table.numRows = 3;
    table.table.updateContent();
    table.table.selectRow (0);
    // The last argument asks to keep row 0 selected. A list box in single-selection mode drops the
    // earlier row regardless, so a count of 2 shows that "multi" took effect.
    table.table.selectRow (2, false, false);
    EXPECT_EQ (table.table.getNumSelectedRows(), 2);   // several rows at once
    ASSERT_NE (table.editField, nullptr);
    EXPECT_EQ (table.tableBackground(), juce::Colour (0xFF203040u));
    // The edit field's background is derived from the table's. darker (0.75f) divides each channel
    // by 1.75, so 32, 48 and 64 become 18, 27 and 36; the alpha is then set to 0xF2, slightly
    // see-through.
    EXPECT_EQ (table.editField->findColour (juce::Label::backgroundColourId),
               juce::Colour (0xFF203040u).darker (0.75f).withAlpha ((juce::uint8) 0xF2));
    EXPECT_EQ (table.numColumns, 2);
    // Column ids start at 1, because a table header does not accept 0 as an id. Id 2 is therefore
    // the second Column element, the read-only one with the tooltip.
    EXPECT_EQ (table.table.getHeader().getColumnName (2), "Value");
    EXPECT_TRUE (table.specsFor (2)->readOnly);
    EXPECT_EQ (table.specsFor (2)->tooltip, "tip");

    // No AllowSelection: no selection.
    build (R"(<Parameter ID="t2" Type="TableList"><TableList/></Parameter>)",
           layout::buildTableList);
    EXPECT_FALSE (tables[1]->selectionEnabled);
    // With no BackgroundColor either, the table falls back to black.
    EXPECT_EQ (tables[1]->tableBackground(), juce::Colours::black);
}

// Numbers outside the MIDI range are pulled to the nearest limit instead of being rejected: note
// -20 becomes 0, note 500 becomes 127 and channel 40 becomes 16.
TEST_F (LayoutBuilders, KeyboardLimitsOutOfRangeNotesChannelAndVisibleNotes)
{
    auto& keyboards = ui.keyboards;
    build (R"(<Parameter ID="keys" Type="Keyboard" Width="300" Height="80">
                <Keyboard StartNote="-20" EndNote="500" Channel="40" VisibleNotes="0"/></Parameter>)",
           layout::buildKeyboard);
    ASSERT_EQ (keyboards.size(), 1);
    EXPECT_EQ (keyboards[0]->getRangeStart(), 0);
    EXPECT_EQ (keyboards[0]->getRangeEnd(), 127);
    EXPECT_EQ (keyboards[0]->getMidiChannel(), 16);
    // VisibleNotes 0 is treated as 1, so a single key takes the full 300 px. Dividing the width by
    // the raw 0 would give no usable key width.
    EXPECT_FLOAT_EQ (keyboards[0]->getKeyWidth(), 300.0f);
    EXPECT_NO_THROW (render (*keyboards[0]));
}

//==============================================================================
TEST_F (LayoutBuilders, PadReportsXThenYUnderTheirOwnIds)
{
    auto& pads = ui.padsXY;
    build (juce::String (R"(<Parameter ID="pad" Type="PadXY" PosX="0" PosY="0" Width="1200" Height="1200">
                               <PadXY KnobImage=")")
               + logo + R"(" MarginX="10" MarginY="10" ParameterID_X="padX" ParameterID_Y="padY"/></Parameter>)",
           layout::buildPadXY);
    ASSERT_EQ (pads.size(), 1);
    auto& pad = *pads[0];
    // The background is optional for a pad; only the handle picture decides whether it is built.
    EXPECT_FALSE (pad.backgroundImage.isValid());
    // setValue (0.5, 0.5): the handle centred on its travel, nothing reported.
    EXPECT_EQ (pad.knobX, (pad.maxX() - 10) / 2 + 10);
    EXPECT_TRUE (reports.empty());

    // The point lies at the left edge and far below the pad. Both axes are clamped, so X reports 0
    // and Y reports 1 rather than something larger, with Y growing downwards. One press sends two
    // reports, X first, and none under the pad's own ID "pad".
    pad.mouseDown (at (pad, 0, 5000));
    EXPECT_EQ (reports, (std::vector<Report> { { "TFRM", "padX", 0.0 }, { "TFRM", "padY", 1.0 } }));
}

// The frames lie side by side: 1024 px over 4 frames gives 256 px each, the same as the selector's
// Width. The reported value is the frame index divided by the highest index, so it runs from 0 to
// 1.
TEST_F (LayoutBuilders, SlideSelectorReportsItsNormalisedFrame)
{
    auto& selectors = ui.slideSelectors;
    build (juce::String (R"(<Parameter ID="sel" Type="ImgSlideSelector" Width="256" Height="1024">
                               <ImgSlideSelector SlideImage=")")
               + picture + R"(" Frames="4" ShowArrows="1" ArrowColor="0xFF00FF00"/></Parameter>)",
           layout::buildImgSlideSelector);
    build (R"(<Parameter ID="none" Type="ImgSlideSelector" Width="100" Height="50">
                <ImgSlideSelector SlideImage="missing.png" Frames="4" Mouse="false"/></Parameter>)",
           layout::buildImgSlideSelector);
    ASSERT_EQ (selectors.size(), 2);

    auto& selector = *selectors[0];
    EXPECT_TRUE (selector.showArrows);
    EXPECT_EQ (selector.arrowColour, juce::Colour (0xFF00FF00u));
    selector.mouseDrag (at (selector, 100, 100));
    // A view position of 256 is the start of frame 1, and 1 / (4 - 1) is the expected third. The
    // drag and the move together may produce just one report.
    selector.setViewPosition (256, 0);
    EXPECT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].id, "sel");
    EXPECT_DOUBLE_EQ (reports[0].value, 1.0 / 3.0);

    // Unlike the knob, fader and pad, a selector whose picture is missing still joins its
    // collection; it merely has nothing to scroll.
    EXPECT_EQ (selectors[1]->getViewedComponent(), nullptr);   // built without a picture
    // Both flags start as true, so the false values checked below must have been written by the
    // call.
    bool self = true, children = true;
    selectors[1]->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    // A single frame reports 0 instead of dividing by zero.
    build (juce::String (R"(<Parameter ID="one" Type="ImgSlideSelector" Width="1024" Height="1024">
                               <ImgSlideSelector SlideImage=")")
               + picture + R"(" Frames="1"/></Parameter>)",
           layout::buildImgSlideSelector);
    // The callback is called directly because a 1024 px view over a single 1024 px frame has
    // nowhere to scroll to.
    selectors[2]->onFrameChanged (0);
    EXPECT_EQ (reports.back().id, "one");
    EXPECT_EQ (reports.back().value, 0.0);
}

// None of these widgets is given a value here, so the checks describe the state the builders leave
// them in. Frame heights come from the picture's 1024 px: undivided for the meter, 1024 / 8 = 128
// for the animation.
TEST_F (LayoutBuilders, DisplayWidgetsStartAtZero)
{
    auto& meters = ui.needleMeters;
    auto& animations = ui.animations;
    auto& leds = ui.leds;
    build (juce::String (R"(<Parameter ID="vu" Type="NeedleVuMeter" Width="100" Height="100">
                               <NeedleVuMeter NeedleImage=")")
               + picture + R"(" Frames="0"/></Parameter>)",
           layout::buildNeedleVuMeter);
    build (juce::String (R"(<Parameter ID="anim" Type="ImgAnimation" Width="100" Height="100">
                               <ImgAnimation AnimationImage=")")
               + picture + R"(" Frames="8"/></Parameter>)",
           layout::buildImgAnimation);
    build (R"(<Parameter ID="led" Type="LED" PosX="3" PosY="4" Width="20" Height="20"><LED Color="0xFF00FF00"/></Parameter>)",
           layout::buildLED);

    ASSERT_EQ (meters.size(), 1);
    EXPECT_EQ (meters[0]->currentFrame, 0);
    EXPECT_EQ (meters[0]->frameHeight, 1024);   // Frames 0 counts as one frame
    ASSERT_EQ (animations.size(), 1);
    EXPECT_EQ (animations[0]->frameHeight, 128);
    ASSERT_EQ (leds.size(), 1);
    EXPECT_EQ (leds[0]->ledColour, juce::Colour (0xFF00FF00u));
    EXPECT_EQ (leds[0]->getBounds(), juce::Rectangle<int> (3, 4, 20, 20));
    // An LED that has just been built is dimmed to 0.4, not fully dark.
    EXPECT_FLOAT_EQ (leds[0]->brightness, 0.4f);
}
