// Drawer menu: entries, separators, opening, closing by click and Escape.

#include "widgets/KelSlideMenu.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace widgettest;

// Drives the drawer menu by calling its mouse and key handlers directly, then runs the event loop
// where a result arrives late. Show makes the menu visible and starts sliding the panel in.
// Closing hides the cover at once, but the menu itself disappears, and a picked entry is reported,
// only after the panel has slid out. Tests therefore check the immediate state first, pump, and
// then check the final one.
TEST (KelSlideMenu, ItemSpacingIsAPercentageOfTheHeightCappedAtHalf)
{
    struct Case { int height, percent, spacing; };
    for (auto c : { Case { 30, 80, 15 }, Case { 30, -5, 0 }, Case { 30, 10, 3 }, Case { 40, 50, 20 } })
    {
        KelSlideMenu menu (400, 300, "Menu");
        menu.setItemHeight (c.height, c.percent);
        EXPECT_EQ (menu.itemSpacing, c.spacing) << c.height << " " << c.percent;
        EXPECT_EQ (menu.panel.headerHeight, c.height);
    }
}

TEST (KelSlideMenu, SeparatorsShowTheirTextAfterTheMinusSigns)
{
    KelSlideMenu menu (400, 300, "Menu");
    menu.setMenuColour (juce::Colour (0xFF204060u));
    menu.addMenuItem ("Open", 7, "Ctrl+O");
    menu.addMenuItem ("---Recent", 0, {});
    menu.addMenuItem ("-", 0, {});
    // The checks below index into items, so a wrong count has to stop the test here.
    ASSERT_EQ (menu.items.size(), 3);

    auto* entry = dynamic_cast<KelSlideMenu::MenuLabel*> (menu.items[0]);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->getComponentID(), "7");
    EXPECT_EQ (entry->shortcut, "Ctrl+O");

    // Leading minus signs make the separator, whatever id is passed: both went in with 0 and carry
    // -2.
    for (int i : { 1, 2 })
    {
        auto* separator = dynamic_cast<KelSlideMenu::MenuSeparator*> (menu.items[i]);
        ASSERT_NE (separator, nullptr);
        EXPECT_EQ (separator->getComponentID(), "-2");
        EXPECT_EQ (separator->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (separator->lineColour, juce::Colour (0xFF204060u).contrasting (0.25f));
    }
    EXPECT_EQ (menu.items[1]->getText(), "Recent");
    EXPECT_EQ (menu.items[2]->getText(), "");

    // The line: along the bottom edge under a text, across the middle without one.
    menu.Show();
    // Samples the middle column of the separator at height y. A centred text would cross that
    // column, hence the transparent text colour.
    auto lineAt = [] (juce::Label& separator, int y)
    {
        separator.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);   // the line only
        return render (separator).getPixelAt (separator.getWidth() / 2, y).getAlpha() > 0x80;
    };
    // The probes at 28 and 15 mean "bottom edge" and "middle" only for a height of 30.
    ASSERT_EQ (menu.items[1]->getHeight(), 30);
    EXPECT_TRUE (lineAt (*menu.items[1], 28));
    EXPECT_FALSE (lineAt (*menu.items[1], 15));
    EXPECT_TRUE (lineAt (*menu.items[2], 15));
    EXPECT_FALSE (lineAt (*menu.items[2], 28));
}

//==============================================================================
class SlideMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Far shorter than the 400 ms the tests pump, so a slide has ended by the time they look.
        menu.animationTime = 40;
        menu.setMenuSize (200, 300);
        menu.addMenuItem ("First", 11, {});
        menu.addMenuItem ("-", 0, {});
        // The separator counts as an entry too, so this one has index 2.
        menu.addMenuItem ("By index", -1, {});
        menu.onItemSelected = [this] (int id) { picked.push_back (id); };
        menu.Show();
    }

    // The event goes to the menu's handler but names c as its component. The position is the same
    // for every target, so the component alone tells the menu what was hit.
    juce::MouseEvent clickOn (juce::Component& c) { return at (c, 5.0f, 5.0f); }

    KelSlideMenu menu { 400, 300, "Menu" };
    std::vector<int> picked;
};

TEST_F (SlideMenu, ShowLaysOutEntriesBelowTheTitleBarAndSlidesThePanelIn)
{
    EXPECT_TRUE (menu.isVisible());
    EXPECT_TRUE (menu.cover.isVisible());
    EXPECT_EQ (menu.cover.getBounds(), menu.getLocalBounds());
    // The title bar takes the top 35 pixels; each entry is 30 high, so the second starts at 65.
    EXPECT_EQ (menu.items[0]->getBounds(), juce::Rectangle<int> (0, 35, 200, 30));
    EXPECT_EQ (menu.items[1]->getBounds(), juce::Rectangle<int> (0, 65, 200, 30));
    // The panel is still on its way, so its target is asked of the animator; its real bounds are
    // checked after the pump.
    EXPECT_EQ (juce::Desktop::getInstance().getAnimator().getComponentDestination (&menu.panel), menu.shownBounds);
    pump (400);
    EXPECT_EQ (menu.panel.getBounds(), menu.shownBounds);
}

TEST_F (SlideMenu, PickingAnEntryClosesFirstAndReportsAfterTheSlide)
{
    menu.mouseUp (clickOn (*menu.items[0]));
    EXPECT_FALSE (menu.cover.isVisible());
    EXPECT_TRUE (picked.empty());   // not before the panel has slid out
    pump (400);
    EXPECT_EQ (picked, std::vector<int> { 11 });
    EXPECT_FALSE (menu.isVisible());

    menu.Show();
    menu.mouseUp (clickOn (*menu.items[2]));   // id -1: its index
    pump (400);
    // The list still holds the 11 from the first pick.
    EXPECT_EQ (picked, (std::vector<int> { 11, 2 }));
}

TEST_F (SlideMenu, CoverClickAndEscapeCloseWithoutReporting)
{
    menu.mouseUp (clickOn (menu.cover));
    pump (400);
    EXPECT_FALSE (menu.isVisible());

    menu.Show();
    EXPECT_TRUE (menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), &menu));   // every key is handled
    EXPECT_TRUE (menu.isVisible());
    EXPECT_TRUE (menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), &menu));
    // Closing leaves the menu visible until the slide ends, so checking without this wait would
    // pass even if the menu were already closing.
    pump (400);
    EXPECT_TRUE (menu.isVisible());   // shift+Escape is not Escape
    EXPECT_TRUE (menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &menu));
    pump (400);
    EXPECT_FALSE (menu.isVisible());
    EXPECT_TRUE (picked.empty());
}

TEST_F (SlideMenu, HoverLightsTheEntryUnderTheMouse)
{
    // Hovering an entry lights it; moving elsewhere clears it.
    menu.mouseMove (clickOn (*menu.items[0]));
    EXPECT_EQ (menu.items[0]->findColour (juce::Label::backgroundColourId), menu.menuColour.brighter (0.4f));
    menu.mouseMove (clickOn (menu.panel));
    EXPECT_EQ (menu.items[0]->findColour (juce::Label::backgroundColourId), juce::Colours::transparentWhite);
}

TEST_F (SlideMenu, NoAnimationTimeHidesOnTheNextLoopTurn)
{
    // Even with no slide the hiding is posted to the event loop, so callers must not expect the
    // menu to be invisible when Hide returns.
    menu.animationTime = 0;
    menu.Hide();
    EXPECT_FALSE (menu.cover.isVisible());
    EXPECT_TRUE (menu.isVisible());
    pump (20);
    EXPECT_FALSE (menu.isVisible());
}

TEST_F (SlideMenu, DeletedMenuIgnoresItsPendingCalls)
{
    // A menu of its own on the heap, because the fixture's cannot be deleted in the middle of a
    // test.
    auto temporary = std::make_unique<KelSlideMenu> (400, 300, "Temp");
    bool called = false;
    temporary->addMenuItem ("Entry", 1, {});
    temporary->onItemSelected = [&] (int) { called = true; };
    temporary->Show();
    temporary->mouseUp (clickOn (*temporary->items[0]));
    // The click has already scheduled the report, which now falls due with the menu gone and must
    // neither reach the callback nor touch the menu.
    temporary.reset();
    pump (300);
    EXPECT_FALSE (called);
}
