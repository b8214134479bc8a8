/*
 * Builds user interfaces from layout XML, the shipped one and small hand-written ones, and checks
 * which JUCE components result and with what bounds, colours and texts. A builder test sets up its
 * environment first, then calls build(), then looks at the lists held by ui, where findById()
 * picks a control out of one list. The environment has to come first because the standalone flag
 * and the settings factory decide which pages are made and what they hold. Some tests also render
 * the result and count pixels. The ParameterReading tests need no interface and call
 * layout::readParameter() on parsed XML directly.
 */
#include "UiTestSupport.h"

#include "ui/LayoutBuilder.h"
#include "ui/LayoutValues.h"
#include "widgets/KelCustomComboBox.h"
#include "widgets/KelPadXY.h"
#include "widgets/KelSlideMenu.h"
#include "widgets/KelVuMeter2.h"
#include "widgets/TextFieldWithLabel.h"

namespace
{
using uitest::UiFixture;
using uitest::onePanel;

juce::StringArray tabNames (PluginUI& ui) { return ui.tabs->getTabNames(); }

//==============================================================================
// The shipped layout
class ShippedLayout : public UiFixture
{
protected:
    // Builds from the embedded layout resource. The test calls this itself, it is not part of the
    // fixture's set-up, so that runAsStandalone() or a handler such as onTabChanged can be put in
    // place before the build.
    void buildShipped() { build (resources::textForIdentifier ("MainUI_xml")); }
};

// Without runAsStandalone() the settings panel is dropped altogether, so the two remaining pages
// have the indexes 0 and 1; in the standalone run below the same help page has index 2.
TEST_F (ShippedLayout, OutsideTheStandaloneAppHasTwoTabs)
{
    buildShipped();
    EXPECT_EQ (ui->getWidth(), 1024);
    EXPECT_EQ (ui->getHeight(), 512);
    EXPECT_EQ (ui->productName, "Kel Plugin");
    EXPECT_EQ (ui->productCode, "");
    EXPECT_EQ (tabNames (*ui), juce::StringArray ({ "Kel Tachyframe", "Help / About" }));
    EXPECT_EQ (ui->tabs->getTabBarDepth(), 30);   // two pages keep the tab bar
    ASSERT_EQ (ui->panels.size(), 2);
    EXPECT_EQ (ui->panels[0]->getName(), "panel_main");
    EXPECT_EQ (ui->panels[0]->getDescription(), "Panel: Kel Tachyframe");
    EXPECT_EQ (ui->tabs->getTabBackgroundColour (0).getARGB(), 0xFF404044u);
    EXPECT_EQ (ui->settingsComponent, nullptr);
}

TEST_F (ShippedLayout, MainPageControlsOfTheStandardTypes)
{
    buildShipped();
    auto* main = ui->panels[0];

    // findById() searches one list by component ID, so a control is found only in the list of its
    // own kind; further down the label's ID is looked up among the text editors and has to give
    // null.
    auto* tc = PluginUI::findById (ui->labels, "lbl_TC");
    auto* fps = PluginUI::findById (ui->labels, "lbl_FPS");
    auto* dbfs = PluginUI::findById (ui->labels, "lbl_dBFS");
    auto* offset = PluginUI::findById (ui->textEditors, "fld_StartOffset");
    ASSERT_NE (tc, nullptr);
    ASSERT_NE (fps, nullptr);
    ASSERT_NE (dbfs, nullptr);
    ASSERT_NE (offset, nullptr);
    EXPECT_EQ (PluginUI::findById (ui->textEditors, "lbl_TC"), nullptr);

    EXPECT_EQ (tc->getParentComponent(), main);
    EXPECT_EQ (tc->getBounds(), juce::Rectangle<int> (10, 100, 900, 220));
    EXPECT_EQ (tc->getText(), "00:00:00:00");
    EXPECT_EQ (tc->findColour (juce::Label::textColourId).getARGB(), 0xFFE01010u);
    EXPECT_EQ (tc->findColour (juce::Label::backgroundColourId).getARGB(), 0xFF202020u);
    EXPECT_EQ (tc->getFont().getTypefaceName(), "LCD7segment");
    // The expected font height is a size times 0.75: 162 for this label and 10.5 for lbl_dBFS
    // below. Caption heights carry no such factor; in CaptionDefaultsAndPaintedColour a LabelSize
    // of 40 stays 40.
    EXPECT_FLOAT_EQ (tc->getFont().getHeight(), 216.0f * 0.75f);
    EXPECT_FALSE (uitest::interceptsClicks (*tc));

    EXPECT_TRUE (fps->getText().isEmpty());
    // The display fills itself, so its changes do not repaint the page beneath it; the
    // rate label has no background and stays see-through.
    EXPECT_TRUE (tc->isOpaque());
    EXPECT_FALSE (fps->isOpaque());
    ASSERT_NE (PluginUI::findById (ui->vuMeters, "vuMeter"), nullptr);
    EXPECT_TRUE (PluginUI::findById (ui->vuMeters, "vuMeter")->isOpaque());
    EXPECT_TRUE (fps->getFont().isBold());
    EXPECT_EQ (dbfs->findColour (juce::Label::textColourId).getARGB(), 0xFF808080u);
    EXPECT_FLOAT_EQ (dbfs->getFont().getHeight(), 14.0f * 0.75f);

    EXPECT_EQ (offset->getText(), "00:00:00:00");
    EXPECT_FALSE (offset->isMultiLine());
    EXPECT_EQ (offset->getBounds(), juce::Rectangle<int> (350, 400, 180, 30));
    EXPECT_EQ (offset->findColour (juce::TextEditor::textColourId).getARGB(), 0xFFA0A0A0u);

    // The caption of the start-offset field.
    auto* caption = PluginUI::findById (ui->labels, "label_for_fld_StartOffset");
    ASSERT_NE (caption, nullptr);
    EXPECT_EQ (caption->getText(), "Start Offset:");
    EXPECT_EQ (caption->getAttachedComponent(), offset);
    EXPECT_FALSE (caption->isAttachedOnLeft());
    EXPECT_EQ (caption->findColour (juce::Label::textColourId).getARGB(), 0xFFC8C8CAu);
    EXPECT_EQ (PluginUI::findById (ui->labels, "label_for_btn_Generate"), nullptr);

    // Three labels and the captions of the field, the rocker switch and the combo box.
    EXPECT_EQ (ui->labels.size(), 6);
    EXPECT_EQ (ui->textEditors.size(), 1);
    EXPECT_TRUE (ui->shadows.isEmpty());
}

TEST_F (ShippedLayout, MainPagePaintsTheTimeCodeInSevenSegmentDigits)
{
    buildShipped();
    const auto image = widgettest::render (*ui);
    ASSERT_EQ (image.getWidth(), 1024);
    // Inside the time-code label (page offset: the 30-pixel tab bar): dark background
    // at a corner, red segments in the middle, and nothing red outside the label.
    EXPECT_EQ (image.getPixelAt (12, 132).getARGB(), 0xFF202020u);
    // Digits are told from the background by channel: the text colour 0xFFE01010 has red 224 with
    // green and blue 16 and passes, while the background 0xFF202020 has 32 in each channel and
    // fails on red.
    auto isRed = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 40 && c.getBlue() < 40; };
    // The clip is 900 x 220, or 198000 pixels, so the limit below asks for about a tenth of them
    // to be red. It is a lower bound because the exact count shifts with anti-aliasing at the
    // digit edges.
    const auto red = uitest::countPixels (image.getClippedImage ({ 10, 130, 900, 220 }), isRed);
    EXPECT_GT (red, 20000);
    // The label ends at y = 130 + 220 = 350. The strip tested here begins ten pixels lower and
    // runs to the bottom edge, 360 + 152 = 512.
    EXPECT_EQ (uitest::countPixels (image.getClippedImage ({ 0, 360, 1024, 152 }), isRed), 0);
}

TEST_F (ShippedLayout, InsideTheStandaloneAppTheSettingsPageIsTheSecondTab)
{
    runAsStandalone();
    buildShipped();
    EXPECT_EQ (tabNames (*ui), juce::StringArray ({ "Kel Tachyframe", "Device Settings", "Help / About" }));

    auto* settingsPage = ui->panels[1];
    EXPECT_EQ (settingsPage->getName(), "panel_device_settings");
    ASSERT_NE (ui->settingsComponent, nullptr);
    EXPECT_EQ (ui->settingsViewport.getParentComponent(), settingsPage);
    // The viewport keeps a margin of 10 above and below within the 481-pixel-high page: 481 - 20 =
    // 461. Its width comes from the product width, 1024 - 20 = 1004, so on the 1022-pixel-wide
    // page 8 pixels remain at the right.
    EXPECT_EQ (ui->settingsViewport.getBounds(), juce::Rectangle<int> (10, 10, 1004, 461));
    EXPECT_EQ (ui->settingsViewport.getViewedComponent(), ui->settingsComponent.get());
    EXPECT_EQ (ui->settingsComponent->getBounds(), juce::Rectangle<int> (0, 0, 1004, 690));
    // The content is 690 high in a viewport of 461, so it does not fit. The bars are absent
    // because they are switched off, not because there is nothing to scroll.
    EXPECT_FALSE (ui->settingsViewport.isVerticalScrollBarShown());
    EXPECT_FALSE (ui->settingsViewport.isHorizontalScrollBarShown());

    // The cast is to a reference, so a component of another type throws std::bad_cast here instead
    // of giving a null pointer. The fake keeps a request, which lets the test read the colours the
    // builder asked for.
    auto& request = dynamic_cast<uitest::FakeSettings&> (*ui->settingsComponent).request;
    EXPECT_EQ (request.backgroundColour.getARGB(), 0xFF404044u);
    ASSERT_TRUE (request.contentColour.has_value());
    EXPECT_EQ (request.contentColour->getARGB(), 0xFF323230u);
    EXPECT_EQ (PluginUI::findById (ui->textButtons, "btn_CloseAudioMidiSettingsPanel"), nullptr);
}

// Each page is shown below the tab bar, inside the outline: 1022 x 481 of the 1024 x 512
// panel. Whatever a page holds must lie inside that, or its last lines can never be seen.
TEST_F (ShippedLayout, EveryPageFitsTheAreaItIsShownIn)
{
    runAsStandalone();
    buildShipped();
    ASSERT_EQ (ui->panels.size(), 3);
    for (auto* page : ui->panels)
    {
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (1, 30, 1022, 481)) << page->getName();
        // Child bounds are relative to the page and getLocalBounds() starts at (0, 0), so both are
        // in the same coordinates. Only direct children are compared: the 690-high settings
        // content sits inside the viewport and may be larger than the page.
        for (auto* child : page->getChildren())
            EXPECT_TRUE (page->getLocalBounds().contains (child->getBounds()))
                << page->getName() << ": " << child->getComponentID() << " at " << child->getBounds().toString();
    }
}

TEST_F (ShippedLayout, TabChangesAreReported)
{
    runAsStandalone();
    std::vector<std::pair<int, juce::String>> changes;
    ui->onTabChanged = [&] (int index, const juce::String& name) { changes.emplace_back (index, name); };
    buildShipped();
    // The handler is installed before the build, and adding the first tab may already select it
    // and report a change. Clearing here leaves just the change made by the next line.
    changes.clear();
    ui->tabs->setCurrentTabIndex (2);
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_EQ (changes[0].first, 2);
    EXPECT_EQ (changes[0].second, "Help / About");
}

//==============================================================================
// Document and panel rules
TEST_F (UiFixture, ProductWithoutMainWindowOnlySizes)
{
    build (R"(<Product Width="300" Height="200"/>)");
    EXPECT_EQ (ui->getBounds().getWidth(), 300);
    EXPECT_EQ (ui->getBounds().getHeight(), 200);
    EXPECT_EQ (ui->tabs->getNumTabs(), 0);
    EXPECT_TRUE (ui->panels.isEmpty());
}

TEST_F (UiFixture, RootTagIgnoresCaseButPanelAndParameterTagsDoNot)
{
    build (R"(<PRODUCT Width="300" Height="200"><mainwindow>
                <panel ID="lower" Name="lower"/>
                <Panel ID="p" Name="P"><parameter ID="x" Type="Label"/><Parameter ID="y" Type="Label"/></Panel>
              </mainwindow></PRODUCT>)");
    EXPECT_EQ (tabNames (*ui), juce::StringArray ({ "P" }));
    EXPECT_EQ (PluginUI::findById (ui->labels, "x"), nullptr);
    EXPECT_NE (PluginUI::findById (ui->labels, "y"), nullptr);
}

TEST_F (UiFixture, OnlyTheFirstMainWindowCounts)
{
    build (R"(<Product><MainWindow><Panel Name="one"/></MainWindow><MainWindow><Panel Name="two"/></MainWindow></Product>)");
    EXPECT_EQ (tabNames (*ui), juce::StringArray ({ "one" }));
}

TEST_F (UiFixture, MalformedTextOrWrongRootBuildsNothing)
{
    // A size that none of these texts asks for. If it survives the build, the text was rejected
    // before the interface was resized; the two texts with Width 300 would otherwise leave 300
    // here.
    ui->setBounds (0, 0, 77, 66);
    for (auto* text : { "", "not xml", "<Product Width=\"300\"><MainWindow>", "<Layout Width=\"300\"/>" })
    {
        build (text);
        EXPECT_EQ (ui->getWidth(), 77) << text;
        EXPECT_EQ (ui->tabs->getNumTabs(), 0) << text;
    }
}

TEST_F (UiFixture, SinglePageShowsNoTabBar)
{
    build (onePanel (""));
    EXPECT_EQ (ui->tabs->getNumTabs(), 1);
    EXPECT_EQ (ui->tabs->getTabBarDepth(), 0);
}

TEST_F (UiFixture, SettingsPanelOutsideTheStandaloneAppIsLeftOut)
{
    build (R"(<Product Width="800" Height="400"><MainWindow>
                <Panel Name="Main"/><Panel Name="Settings" SpecialFunction="AudioMidiSettings"/><Panel Name="Help"/>
              </MainWindow></Product>)");
    EXPECT_EQ (tabNames (*ui), juce::StringArray ({ "Main", "Help" }));
}

TEST_F (UiFixture, SettingsPageFollowsTheProductSizeAndMayHaveACloseButton)
{
    runAsStandalone();
    build (R"(<Product Width="800" Height="400"><MainWindow>
                <Panel Name="Settings" SpecialFunction="AudioMidiSettings" WithCloseButton="True" Color="0xFF101010">
                  <Parameter ID="lbl" Type="Label"/>
                </Panel>
                <Panel Name="Second" SpecialFunction="AudioMidiSettings"/>
              </MainWindow></Product>)");
    ASSERT_NE (ui->settingsComponent, nullptr);
    // The content width follows the product, 800 - 20 = 780, while its height stays at 690 as in
    // the 1024 x 512 layout.
    EXPECT_EQ (ui->settingsComponent->getBounds(), juce::Rectangle<int> (0, 0, 780, 690));
    EXPECT_EQ (ui->settingsViewport.getBounds(), juce::Rectangle<int> (10, 10, 780, 349));   // 400 less the tab bar and outline
    EXPECT_FALSE (dynamic_cast<uitest::FakeSettings&> (*ui->settingsComponent).request.contentColour.has_value());

    auto* close = PluginUI::findById (ui->textButtons, "btn_CloseAudioMidiSettingsPanel");
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getButtonText(), "CLOSE");
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (10, 10, 80, 30));
    EXPECT_EQ (close->getParentComponent(), ui->panels[0]);
    // triggerClick() only posts a message, so the click has not happened when it returns.
    // pumpMessages() has to deliver it before the reports are read.
    close->triggerClick();
    pumpMessages();
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0], (uitest::Report { "", "btn_CloseAudioMidiSettingsPanel", 0.0 }));

    // Parameters of a settings panel are built as on any page; a second settings
    // panel gets its page but not a second settings component.
    EXPECT_NE (PluginUI::findById (ui->labels, "lbl"), nullptr);
    EXPECT_EQ (ui->tabs->getNumTabs(), 2);
    EXPECT_EQ (ui->settingsViewport.getParentComponent(), ui->panels[0]);
}

TEST_F (UiFixture, SettingsPageWithoutAHostComponentStaysEmpty)
{
    // The flag is set by hand here, with the factory cleared, so the page is made but there is
    // nothing to put on it: the viewport is left without a parent.
    ui->runsInStandaloneApp = true;
    ui->createSettingsComponent = nullptr;
    build (onePanel ("").replace ("<Panel ", "<Panel SpecialFunction=\"AudioMidiSettings\" "));
    EXPECT_EQ (ui->tabs->getNumTabs(), 1);
    EXPECT_EQ (ui->settingsComponent, nullptr);
    EXPECT_EQ (ui->settingsViewport.getParentComponent(), nullptr);
}

TEST_F (UiFixture, BackgroundPictureSitsBehindTheControls)
{
    build (R"(<Product Width="800" Height="400"><MainWindow>
                <Panel Name="A" Background="logo_Kel_680x219.png"><Parameter ID="l" Type="Label"/></Panel>
                <Panel Name="B" Background="nothing.png"/>
              </MainWindow></Product>)");
    // Both panels name a picture but one is held: a name with no picture behind it adds no
    // component, not an empty one.
    ASSERT_EQ (ui->backgrounds.size(), 1);
    auto* picture = ui->backgrounds[0];
    EXPECT_EQ (picture->getBounds(), juce::Rectangle<int> (0, 0, 680, 219));
    EXPECT_EQ (picture->getParentComponent(), ui->panels[0]);
    EXPECT_EQ (ui->panels[0]->getIndexOfChildComponent (picture), 0);
    EXPECT_EQ (picture->getImage().getWidth(), 680);
}

//==============================================================================
// Parameters: restrictions, types, common attributes
struct RestrictionCase { bool standalone; const char* restriction; bool built; };
// GoogleTest calls this to describe a failing case. Without it the struct would be printed as raw
// bytes, with the restriction showing up as a pointer value.
void PrintTo (const RestrictionCase& c, std::ostream* os) { *os << (c.standalone ? "standalone " : "plug-in ") << c.restriction; }
class Restrictions : public UiFixture, public ::testing::WithParamInterface<RestrictionCase> {};

TEST_P (Restrictions, HiddenControlsAreSkippedWithTheirCaption)
{
    ui->runsInStandaloneApp = GetParam().standalone;
    // The restricted control also has a Label, so the case covers the caption made along with it.
    // The label after it shows that skipping ends with that one parameter and does not shift what
    // follows.
    build (onePanel (juce::String ("<Parameter ID=\"t\" Type=\"TextEditor\" Label=\"Caption\">") + GetParam().restriction
                     + "</Parameter><Parameter ID=\"next\" Type=\"Label\" PosX=\"5\"/>"));
    EXPECT_EQ (PluginUI::findById (ui->textEditors, "t") != nullptr, GetParam().built) << GetParam().restriction;
    EXPECT_EQ (PluginUI::findById (ui->labels, "label_for_t") != nullptr, GetParam().built);
    ASSERT_NE (PluginUI::findById (ui->labels, "next"), nullptr);
    EXPECT_EQ (PluginUI::findById (ui->labels, "next")->getX(), 5);
}

// ShowIf and HideIf hold words, and extra spaces between or after them do no harm. When both name
// the running environment, HideIf wins. The tag matches in any case, and with no condition the
// control is built.
INSTANTIATE_TEST_SUITE_P (Builder, Restrictions, ::testing::Values (
    RestrictionCase { false, "", true },
    RestrictionCase { true, "<Restriction ShowIf=\"Standalone\"/>", true },
    RestrictionCase { false, "<Restriction ShowIf=\"Standalone\"/>", false },
    RestrictionCase { true, "<RESTRICTION ShowIf=\"Standalone\"/>", true },
    RestrictionCase { false, "<restriction ShowIf=\"Standalone\"/>", false },
    RestrictionCase { true, "<Restriction ShowIf=\"Standalone\" HideIf=\"Standalone\"/>", false },
    RestrictionCase { false, "<Restriction ShowIf=\"Plugin  Desktop\"/>", true },
    RestrictionCase { false, "<Restriction ShowIf=\"Plugin \"/>", true },
    RestrictionCase { true, "<Restriction HideIf=\"Mac\"/>", true },
    // Only the first Restriction counts.
    RestrictionCase { false, "<Restriction/><Restriction ShowIf=\"Standalone\"/>", true }));

// Absurd numbers in a layout saturate at the coordinate limit, and the meter keeps no
// more segments than a screen can show, instead of overflowing or allocating without end.
TEST_F (UiFixture, AbsurdSizesAndCountsAreBounded)
{
    // HUGE is replaced by 99999999999 after the text is put together, a number that does not fit
    // in 32 bits; -HUGE turns into its negative, so both ends of the range are tried.
    build (onePanel (juce::String (R"(
        <Parameter ID="pad" Type="PadXY" Width="100" Height="100"><PadXY KnobImage="logo_Kel_680x219.png" MarginX="HUGE" MarginY="-HUGE"/></Parameter>
        <Parameter ID="fld" Type="TextField" Label="L" Width="100" Height="20"><TextField LabelWidth="HUGE"/></Parameter>
        <Parameter ID="cmb" Type="CustomComboBox" Width="100" Height="20">
          <CustomComboBox ItemWidth="HUGE" ItemHeight="HUGE"><Item ID="1" Text="a"/><Item ID="2" Text="b"/><Item ID="3" Text="c"/></CustomComboBox>
        </Parameter>
        <Parameter ID="menu" Type="SlideMenu" Width="100" Height="100">
          <SlideMenu ItemHeight="HUGE" ItemSpacing="50"><Item ID="1" Text="a"/><Item ID="2" Text="b"/><Item ID="3" Text="c"/></SlideMenu>
        </Parameter>
        <Parameter ID="vu" Type="vuMeter" Width="20" Height="100"><vuMeter Green="100000000" Yellow="HUGE" Red="1"/></Parameter>)")
                         .replace ("HUGE", "99999999999")));
    constexpr int limit = layout::maxCoordinate;

    ASSERT_EQ (ui->padsXY.size(), 1);
    EXPECT_EQ (ui->padsXY[0]->marginX, limit);
    EXPECT_EQ (ui->padsXY[0]->marginY, -limit);

    ASSERT_EQ (ui->textFields.size(), 1);
    EXPECT_EQ (ui->textFields[0]->label.getWidth(), limit);

    ASSERT_EQ (ui->customComboBoxes.size(), 1);
    auto& box = *ui->customComboBoxes[0];
    EXPECT_EQ (box.itemWidth, limit);
    EXPECT_EQ (box.itemHeight, limit);
    box.Show();   // lays the list out: three items of that height must not overflow
    // Offsets that wrapped around an int can come out negative, so a y below 0 is the sign that
    // the sums of item heights left the range.
    for (int i = 0; i < box.getNumItems(); ++i)
        EXPECT_GE (box.getItem (i)->getY(), 0);

    ASSERT_EQ (ui->slideMenus.size(), 1);
    auto& menu = *ui->slideMenus[0];
    EXPECT_EQ (menu.itemHeight, limit);
    // ItemSpacing acts as a percentage of the item height: 50 gives half of the limited height. It
    // has to be worked out from the limited value, or the result would itself be out of range.
    EXPECT_EQ (menu.itemSpacing, limit / 2);
    menu.Show();
    for (auto* item : menu.items)
        EXPECT_GE (item->getY(), 0);

    ASSERT_EQ (ui->vuMeters.size(), 1);
    EXPECT_EQ (ui->vuMeters[0]->segmentColours.size(), KelVuMeter2::maxSegments);
    // The green count alone exceeds the cap, so the last segment kept is still green and none of
    // the yellow or red ones follows it.
    EXPECT_EQ (ui->vuMeters[0]->segmentColours.getLast(), KelVuMeter2::greenColour());
}

TEST_F (UiFixture, UnknownOrEmptyTypesBuildNothing)
{
    // The four cases are a misspelt type, a missing one and two that differ from a real type just
    // in letter case. The first two carry a Label, which must not leave a caption behind without
    // its control.
    build (onePanel (R"(<Parameter ID="a" Type="Sliderr" Label="x"/><Parameter ID="b" Label="x"/>
                        <Parameter ID="c" Type="label"/><Parameter ID="d" Type="VUMeter"/>)"));
    EXPECT_TRUE (ui->labels.isEmpty());
    EXPECT_TRUE (ui->sliders.isEmpty());
    EXPECT_EQ (ui->panels[0]->getNumChildComponents(), 0);
}

TEST_F (UiFixture, EveryTypeOfTheFormatHasARowWithABuilder)
{
    const juce::StringArray all { "Group", "ImgKnob", "ImgButton", "SquareButton", "SingleImgButton", "ImgSlider",
                                  "Slider", "CustomSlider", "CustomKnob", "ComboBox", "CustomComboBox", "ToggleButton",
                                  "RadioButton", "TextButton", "Label", "PadXY", "NeedleVuMeter", "Keyboard", "HtmlView",
                                  "TableList", "ImgSlideSelector", "TextField", "TextEditor", "vuMeter", "ImgAnimation",
                                  "SlideMenu", "RockerSwitch", "LED" };
    // The equal count together with the lookups below means the table holds these names and no
    // others. A new type needs its name added here as well as its row in the table.
    EXPECT_EQ (layout::layoutTypes().size(), (size_t) all.size());
    for (auto& name : all)
    {
        auto* row = layout::findLayoutType (name);
        ASSERT_NE (row, nullptr) << name;
        EXPECT_NE (row->build, nullptr) << name;
    }
    EXPECT_EQ (layout::findLayoutType ("slider"), nullptr);   // Type values match exactly
    EXPECT_EQ (layout::findLayoutType (""), nullptr);
}

TEST_F (UiFixture, UnnamedLabelsAreNumberedByTheLabelsHeld)
{
    // A caption label counts too: the fourth label without ID gets the number 3.
    build (onePanel (R"(<Parameter Type="Label"/><Parameter ID="t" Type="TextEditor" Label="cap"/>
                        <Parameter Type="Label"/><Parameter Type="Label"/>)"));
    ASSERT_EQ (ui->labels.size(), 4);
    EXPECT_EQ (ui->labels[0]->getComponentID(), "_unnamed_label_0");
    EXPECT_EQ (ui->labels[1]->getComponentID(), "label_for_t");
    EXPECT_EQ (ui->labels[2]->getComponentID(), "_unnamed_label_2");
    EXPECT_EQ (ui->labels[3]->getComponentID(), "_unnamed_label_3");
    EXPECT_EQ (ui->labels[3]->getName(), "_unnamed_label_3");
}

TEST_F (UiFixture, CaptionDefaultsAndPaintedColour)
{
    build (onePanel (R"(<Parameter ID="a" Type="TextEditor" Label="Plain" PosX="100" PosY="50" Width="100" Height="20"/>
                        <Parameter ID="b" Type="TextEditor" Label="Big" LabelColor="#FF20FF20" LabelSize="40" LabelSize2="1"
                                   PosX="100" PosY="150" Width="100" Height="20"><TextEditor LabelPosition="Left"/></Parameter>
                        <Parameter ID="c" Type="TextEditor" Label="Huge" LabelSize="1e9"/>)"));
    auto* plain = PluginUI::findById (ui->labels, "label_for_a");
    auto* big = PluginUI::findById (ui->labels, "label_for_b");
    auto* huge = PluginUI::findById (ui->labels, "label_for_c");
    ASSERT_TRUE (plain != nullptr && big != nullptr && huge != nullptr);
    EXPECT_EQ (plain->findColour (juce::Label::textColourId).getARGB(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ (plain->getFont().getHeight(), 15.0f);
    EXPECT_FALSE (plain->isAttachedOnLeft());
    // LabelSize2 is given as 1 on the same parameter and does not change the height, which follows
    // LabelSize.
    EXPECT_FLOAT_EQ (big->getFont().getHeight(), 40.0f);
    EXPECT_TRUE (big->isAttachedOnLeft());
    EXPECT_FLOAT_EQ (huge->getFont().getHeight(), 10000.0f);

    // The caption text is painted in the caption colour.
    const auto image = widgettest::render (*big);
    // The colour 0xFF20FF20 has green 255 and red 32, so painted text passes this filter. The
    // second count catches text left in the white default colour.
    EXPECT_GT (uitest::countPixels (image, [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 80 && c.getAlpha() > 200; }), 20);
    EXPECT_EQ (uitest::countPixels (image, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }), 0);
}

TEST_F (UiFixture, ShadowOnlyForTypesThatHonourIt)
{
    // The fields of Shadow are colour, radius, x offset and y offset. The slider has the same
    // Shadow text as the button and gets none, so two shadows remain for three controls.
    build (onePanel (R"(<Parameter ID="b" Type="TextButton" Label="Go" PosX="50" PosY="60" Width="100" Height="40" Shadow="0x80000000,6,3,3"/>
                        <Parameter ID="s" Type="Slider" Label="S" PosX="50" PosY="160" Width="100" Height="40" Shadow="0x80000000,6,3,3"/>
                        <Parameter ID="e" Type="TextEditor" PosX="50" PosY="260" Width="100" Height="40" Shadow="#FF000000"/>)"));
    ASSERT_EQ (ui->shadows.size(), 2);
    auto* shadow = ui->shadows[0];
    EXPECT_EQ (shadow->getShadow().radius, 6);
    EXPECT_EQ (shadow->getShadow().offset, juce::Point<int> (3, 3));
    EXPECT_EQ (shadow->getShadow().colour.getARGB(), 0x80000000u);
    // The control's origin moves by the offset and back by the radius, 50 + 3 - 6 = 47 and 60 + 3
    // - 6 = 57; the size grows by twice the radius, 100 + 12 = 112 and 40 + 12 = 52.
    EXPECT_EQ (shadow->getBounds(), juce::Rectangle<int> (47, 57, 112, 52));
    // Missing tokens count as empty: radius 0, offset 0.
    EXPECT_EQ (ui->shadows[1]->getShadow().radius, 0);
    EXPECT_EQ (ui->shadows[1]->getBounds(), juce::Rectangle<int> (50, 260, 100, 40));
    // The control stays in front of its shadow.
    auto* page = ui->panels[0];
    EXPECT_LT (page->getIndexOfChildComponent (shadow), page->getIndexOfChildComponent (PluginUI::findById (ui->textButtons, "b")));
}

TEST_F (UiFixture, TypeElementTagCaseFollowsTheType)
{
    // Slider's type element matches in any case; Label's only exactly, so a
    // lower-case <label> is no type element and the label takes the defaults.
    build (onePanel (R"(<Parameter ID="s" Type="Slider" Max="1"><SLIDER Orientation="Vertical"/></Parameter>
                        <Parameter ID="l" Type="Label"><label Mouse="true" Color="0xFFFF0000">text</label></Parameter>)"));
    ASSERT_NE (PluginUI::findById (ui->sliders, "s"), nullptr);
    EXPECT_EQ (PluginUI::findById (ui->sliders, "s")->getSliderStyle(), juce::Slider::LinearVertical);
    auto* label = PluginUI::findById (ui->labels, "l");
    ASSERT_NE (label, nullptr);
    // The Mouse attribute is ignored with the rest of the lower-case element, so no ClickableLabel
    // is made. The text inside it is used all the same, as the last check shows.
    EXPECT_EQ (dynamic_cast<PluginUI::ClickableLabel*> (label), nullptr);
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0u);
    EXPECT_EQ (label->getText(), "text");
}

// The one reading of a Parameter that the builder core and the builder tests share.
TEST (ParameterReading, CommonValuesTypeRowAndTypeElement)
{
    struct Case
    {
        const char* xml;
        const char* typeRow;          // null: no row
        const char* elementMarker;    // the Mark attribute of the type element found; null: none
        double max;                   // read only when the row reads value attributes
        bool shadowRead;
    };
    // Group and Dial carry a Max and a Shadow that must be ignored, so reading them by mistake
    // would show as 9 or 7 in place of 0.
    const Case cases[] = {
        // Of several type elements the first wins; exact types take only the exact tag.
        { R"(<Parameter Type="Label" Max="4" Shadow="0xFF000000,1,2,3"><label Mark="lower"/><Label Mark="first"/><Label Mark="second"/></Parameter>)",
          "Label", "first", 4.0, true },
        // Any-case types take the first tag in any case.
        { R"(<Parameter Type="ImgKnob" Max="2"><IMGKNOB Mark="upper"/><ImgKnob Mark="exact"/></Parameter>)", "ImgKnob", "upper", 2.0, false },
        // Group reads no value attributes and no type element.
        { R"(<Parameter Type="Group" Max="9" Shadow="0xFF000000,1,2,3"><Group Mark="g"/></Parameter>)", "Group", nullptr, 0.0, false },
        // ToggleButton reads the value attributes but no type element.
        { R"(<Parameter Type="ToggleButton" Max="1"><ToggleButton Mark="t"/></Parameter>)", "ToggleButton", nullptr, 1.0, false },
        // An unknown type: common values only.
        { R"(<Parameter Type="Dial" Max="7" Shadow="0xFF000000,1,2,3"><Dial Mark="d"/></Parameter>)", nullptr, nullptr, 0.0, false },
    };
    for (const auto& c : cases)
    {
        const auto parameter = juce::parseXML (c.xml);
        ASSERT_NE (parameter, nullptr) << c.xml;
        const auto reading = layout::readParameter (*parameter);
        // A juce::String made from a null pointer is empty, so a missing row and a null
        // expectation compare equal without a branch of their own.
        EXPECT_EQ (reading.type == nullptr ? juce::String() : juce::String (reading.type->name), juce::String (c.typeRow)) << c.xml;
        EXPECT_EQ (reading.typeElement == nullptr ? juce::String() : reading.typeElement->getStringAttribute ("Mark"),
                   juce::String (c.elementMarker)) << c.xml;
        EXPECT_DOUBLE_EQ (reading.values.max, c.max) << c.xml;
        EXPECT_EQ (reading.values.shadowText.isNotEmpty(), c.shadowRead) << c.xml;
    }
}

TEST (ParameterReading, LabelLookAndBoundsAsTheBuilderReadsThem)
{
    const auto plain = juce::parseXML (R"(<Parameter ID="a" Label="A" Type="Slider"/>)");
    const auto plainValues = layout::readParameter (*plain).values;
    // Colour and size are held as text, with the defaults written the same way; they match the
    // white, 15-high caption that CaptionDefaultsAndPaintedColour sees on a built control.
    EXPECT_EQ (plainValues.labelColour, "0xFFFFFFFF");
    EXPECT_EQ (plainValues.labelSize, "15");

    const auto given = juce::parseXML (R"(<Parameter ID="b" Type="Slider" LabelColor="0xFF102030" LabelSize="11"
                                                    PosX="-3" PosY="99999999999" Width="12" Height="-5" Shadow="0x80FFFFFF,4"/>)");
    const auto v = layout::readParameter (*given).values;
    EXPECT_EQ (v.id, "b");
    EXPECT_EQ (v.labelColour, "0xFF102030");
    EXPECT_EQ (v.labelSize, "11");
    // Positions and sizes are coordinates, limited so that sums of them cannot overflow.
    EXPECT_EQ (v.x, -3);
    EXPECT_EQ (v.y, layout::maxCoordinate);
    EXPECT_EQ (v.w, 12);
    // Negative sizes are passed on as they are at this stage. They become 0 later, when a
    // component is given them, as with the label neg in the next test.
    EXPECT_EQ (v.h, -5);
    // Missing shadow fields read as 0.
    EXPECT_EQ (v.shadowColour, juce::Colour (0x80FFFFFF));
    EXPECT_EQ (v.shadowRadius, 4);
    EXPECT_EQ (v.shadowOffsetX, 0);
    EXPECT_EQ (v.shadowOffsetY, 0);
}

TEST_F (UiFixture, AbsurdInputGivesAPartialUi)
{
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += "<Parameter ID=\"c" + std::to_string (i) + "\" Type=\"ComboBox\"><ComboBox><Item ID=\"1\" Text=\"a\"/><Item ID=\"1\" Text=\"dup\"/></ComboBox></Parameter>";
    build (onePanel (juce::String (many)
                     + R"(<Parameter ID="neg" Type="Label" PosX="-5" Width="-100" Height="-1000000000"/>
                          <Parameter ID="big" Type="Slider" PosX="1000000000" Width="1000000000" Height="1000000000"
                                     Min="1e308" Max="-1e308" Step="-1" Default="1e999" Shadow="x,99999999999,2147483647,-2147483648">
                            <Slider LabelWidth="-2147483648"/></Parameter>
                          <Parameter ID="btn" Type="TextButton" PosX="2147483647" PosY="-2147483648" Width="2147483647" Height="2147483647"
                                     Shadow="0xFF000000,2147483647,2147483647,2147483647"/>
                          <Parameter ID="cmb" Type="ComboBox" Default="-1e300"/>)",
                     "Width=\"-10\" Height=\"1000000000\""));
    EXPECT_EQ (ui->comboBoxes.size(), 2001);
    // The product asks for a width of -10, and a JUCE component turns negative sizes into 0.
    EXPECT_EQ (ui->getWidth(), 0);
    ASSERT_NE (PluginUI::findById (ui->labels, "neg"), nullptr);
    EXPECT_EQ (PluginUI::findById (ui->labels, "neg")->getWidth(), 0);
    ASSERT_NE (PluginUI::findById (ui->sliders, "big"), nullptr);
    ASSERT_NE (PluginUI::findById (ui->textButtons, "btn"), nullptr);
    // The slider big has a Shadow too, but sliders take none, so the one shadow belongs to btn.
    EXPECT_EQ (ui->shadows.size(), 1);
    EXPECT_LE (ui->shadows[0]->getShadow().radius, KelDropShadower::maxRadius);
}

// The layout reaches JUCE's reader only through the XML guard (its own tests hold the
// table of what it refuses): a refused layout builds nothing, and the constructs the
// guard has to see through still build within its limits.
TEST_F (UiFixture, LayoutTheXmlGuardRefusesBuildsNothing)
{
    // Every round opens one more level: the slash and bracket are inside an attribute value and
    // the closing tag is inside a comment, so neither closes anything and the depth reaches
    // 200001.
    std::string deep = "<Product Width=\"300\" Height=\"200\">";
    for (int i = 0; i < 200000; ++i)
        deep += "<a x='/>' y=\"'\"><!-- </a> -->";
    const std::string window = "<Product Width=\"300\" Height=\"200\"><MainWindow>";
    for (const auto& refused : { deep, window + "<?pi?>text</MainWindow></Product>", window + "&#x" })
    {
        // A fresh interface starts at width 0, so a build that got as far as sizing would show
        // 300.
        ui = std::make_unique<PluginUI>();
        build (juce::String (refused));
        EXPECT_EQ (ui->getWidth(), 0) << refused.substr (0, 80);
    }

    // Nesting within the limit, with the same constructs, still builds.
    std::string nested = "<Product Width=\"300\" Height=\"200\"><MainWindow><Panel Name=\"p\"><Parameter ID=\"l\" Type=\"Label\"><Label>";
    // Every level hides tag-like text in a quoted attribute, a comment, a CDATA section and a
    // processing instruction. None of it may count towards the nesting, which is 500 levels plus
    // the five elements around them.
    for (int i = 0; i < 500; ++i)
        nested += "<b x='/>'><!-- <c> --><![CDATA[<d>]]><?pi <e> ?>";
    for (int i = 0; i < 500; ++i)
        nested += "</b>";
    nested += "text</Label></Parameter></Panel></MainWindow></Product>";
    ui = std::make_unique<PluginUI>();
    build (juce::String (nested));
    EXPECT_EQ (ui->getWidth(), 300);
    ASSERT_NE (PluginUI::findById (ui->labels, "l"), nullptr);

    ui = std::make_unique<PluginUI>();
    build ("<Product Width=\"300\" Height=\"200\"><?top?><MainWindow><?pi?> <!-- c --> <Panel Name=\"p\"/></MainWindow></Product>");
    EXPECT_EQ (ui->getWidth(), 300);
}
} // namespace
