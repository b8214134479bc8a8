/*
 * Takes a drop-down box through opening, picking, scrolling and closing inside a page that is on
 * the desktop, because the list attaches itself to the box's parent. Opening and closing finish in
 * later steps, so the fixture runs the message loop until the box reports the wanted state. Each
 * test builds the page and box first, then sends events straight to the box or its rows. Ids
 * reported by the box collect in one array, which shows both what was reported and how often.
 */
#include "widgets/KelCustomComboBox.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using widgettest::mouseEvent;
using widgettest::pumpUntil;

namespace
{
// The front panel's frame-rate box in a window whose height the test chooses.
class ComboBoxTest : public ::testing::Test
{
protected:
    // Tests that build twice release the old box first, through TearDown or box.reset(), so no box
    // is left behind when its page is replaced.
    void build (int parentHeight, int animationMs = 0, bool menuMode = false, int parentWidth = 1024)
    {
        page = std::make_unique<juce::Component>();
        page->setSize (parentWidth, parentHeight);
        box = std::make_unique<KelCustomComboBox> (animationMs, true, menuMode);
        box->setBounds (150, 400, 180, 30);
        box->itemWidth = 180;
        box->itemHeight = 26;
        box->setColour (juce::ComboBox::textColourId, juce::Colour (0xFFA0A0A0));
        box->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFF303030));
        box->setColour (juce::Label::backgroundColourId, juce::Colour (0xFF202020));
        // Four rows of 26 make the list 104 high, the figure behind the positions expected below.
        for (auto [text, id] : { std::pair { "24", 1 }, { "25", 2 }, { "30", 3 }, { "30 Drop Frame", 4 } })
            box->addItem (text, id, true, juce::Colour (0xFFA0A0A0));
        box->onChange = [this] { changes.add (box->getSelectedId()); };
        page->addAndMakeVisible (*box);
        page->addAndMakeVisible (other);
        other.setBounds (0, 0, 50, 50);
        page->addToDesktop (0);
        page->setVisible (true);
    }

    void TearDown() override
    {
        // The box goes before the page it sits on. One test also calls this by hand in a loop; the
        // later call by the framework finds empty pointers and does nothing.
        box.reset();
        page.reset();
    }

    bool listAttached() const { return box->getListViewport().getParentComponent() == page.get(); }

    void openFully()
    {
        box->mouseUp (mouseEvent (*box, { { 10.0f, 10.0f } }));
        // A failed ASSERT leaves only this helper, not the calling test, which carries on with its
        // next line.
        ASSERT_TRUE (pumpUntil ([this] { return box->isListOpen(); }));
    }

    void waitUntilClosed()
    {
        // Waits for both signs, since the list counts as gone only when it is also detached from
        // the page.
        ASSERT_TRUE (pumpUntil ([this] { return ! box->isListOpen() && ! listAttached(); }));
    }

    std::unique_ptr<juce::Component> page;
    std::unique_ptr<KelCustomComboBox> box;
    juce::Component other;
    juce::Array<int> changes;
};
} // namespace

TEST_F (ComboBoxTest, ListOpensAboveUnlessThereIsRoomBelow)
{
    // The box spans y 400 to 430 and a list below starts at 426. A parent of 530 leaves 104 there,
    // 531 leaves 105, and 500 leaves 74. Above, the list ends at the box's top: 400 - 104 = 296.
    struct Case { int parentHeight; bool forceBelow; bool above; juce::Rectangle<int> target; };
    const Case cases[] = {
        { 530, false, true, { 150, 296, 180, 104 } },   // room below 104 is not more than 104
        { 531, false, false, { 150, 426, 180, 104 } },
        { 500, true, false, { 150, 426, 180, 74 } },    // forced below: clipped at the bottom edge
        { 450, false, true, { 150, 296, 180, 104 } },
    };
    for (auto c : cases)
    {
        build (c.parentHeight);
        box->forceOpenBelow = c.forceBelow;
        box->Show();
        EXPECT_EQ (box->isOpenedAbove(), c.above) << c.parentHeight;
        EXPECT_EQ (box->getListTargetBounds(), c.target) << c.parentHeight;
        EXPECT_TRUE (listAttached());
        // The container keeps its full height even where the visible part is clipped to 74, so the
        // remaining rows can still be scrolled to.
        EXPECT_EQ (box->getListContainer().getHeight(), 104);
        TearDown();
    }
}

TEST_F (ComboBoxTest, ListShiftsLeftWhenItWouldLeaveTheParent)
{
    build (600, 0, false, 300);   // 150 + 180 > 300
    box->Show();
    // The shift is a whole item width, giving -30, and not just the 30 pixels by which the list
    // would stick out.
    EXPECT_EQ (box->getListTargetBounds().getX(), 150 - 180);
}

TEST_F (ComboBoxTest, PickingAnEntrySelectsClosesAndReportsOnce)
{
    build (600, 20);
    openFully();
    EXPECT_TRUE (listAttached());
    EXPECT_EQ (box->getItem (0)->getFont().getHeight(), 16.0f);   // ih 26 - 10

    // Rows count from 0 while ids start at 1, so row 3 carries id 4.
    auto* entry = box->getItem (3);
    entry->mouseUp (mouseEvent (*entry, { { 10.0f, 10.0f } }));
    EXPECT_EQ (box->getSelectedId(), 4);
    EXPECT_EQ (box->getText(), "30 Drop Frame");
    EXPECT_EQ (changes, juce::Array<int> ({ 4 }));
    waitUntilClosed();

    // Reopening puts the dot on the selected row and scrolls it to the top as far as possible.
    openFully();
    // The fourth row runs from 78 to 104 with its middle at 91; the marker's top is 5 above that,
    // at 86.
    EXPECT_EQ (box->getListContainer().markerY, 4 * 26 - 5 - 13);
    EXPECT_EQ (box->getListViewport().getViewPositionY(), 0);   // the whole list fits
}

TEST_F (ComboBoxTest, DraggedReleaseAndSeparatorDoNotPick)
{
    build (600);
    box->addItem ("-", 9, true, juce::Colours::white);
    openFully();
    auto* entry = box->getItem (1);
    entry->mouseUp (mouseEvent (*entry, { { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, 1, true }));
    auto* separator = box->getItem (4);
    // The text "-" alone makes the entry a separator; its id of 9 must never be selected.
    EXPECT_TRUE (separator->isSeparator);
    separator->mouseUp (mouseEvent (*separator, { { 10.0f, 10.0f } }));
    EXPECT_EQ (box->getSelectedId(), 0);
    EXPECT_TRUE (changes.isEmpty());
    EXPECT_TRUE (box->isListOpen());
}

TEST_F (ComboBoxTest, ClickElsewhereEscapeAndFocusCloseTheList)
{
    build (600);

    openFully();
    box->mouseUp (mouseEvent (other, { { 5.0f, 5.0f } }));   // as the page's listener reports it
    waitUntilClosed();

    openFully();
    box->mouseUp (mouseEvent (*box, { { 5.0f, 5.0f } }));   // a click on the box closes it too
    waitUntilClosed();

    openFully();
    const auto shiftEscape = juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0);
    // Shift+Escape is reported as handled, yet it must not close the list. The 30 ms of message
    // loop give a wrongly started close time to show.
    EXPECT_TRUE (box->keyPressed (shiftEscape, box.get()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (box->isListOpen());
    box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), box.get());
    waitUntilClosed();

    openFully();
    box->globalFocusChanged (&box->getListViewport());   // focus inside the list: stays open
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (box->isListOpen());
    box->globalFocusChanged (&other);
    waitUntilClosed();
    EXPECT_TRUE (changes.isEmpty());
}

TEST_F (ComboBoxTest, DelayedStepsAfterDeletionDoNothing)
{
    build (600, 40);
    // The box is deleted before the 40 ms step can run. The one child left is the other component,
    // so the list leaves the page together with the box, and the 120 ms wait then lets a leftover
    // step fire.
    box->Show();                       // opening step pending
    box.reset();
    EXPECT_EQ (page->getNumChildComponents(), 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (120);

    build (600, 40);
    openFully();
    box->Hide();                       // closing step pending
    box.reset();
    EXPECT_EQ (page->getNumChildComponents(), 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (120);
    EXPECT_EQ (page->getNumChildComponents(), 1);
}

TEST_F (ComboBoxTest, UnknownIdKeepsTextButClearsTheMark)
{
    build (600);
    box->setSelectedId (2);
    EXPECT_EQ (box->getText(), "25");
    // The unknown id is stored although no entry has it, so getSelectedId returns 42 beside the
    // old text "25". The marker is then placed above the list, at a negative y.
    box->setSelectedId (42);
    EXPECT_EQ (box->getText(), "25");
    EXPECT_EQ (box->getSelectedId(), 42);
    for (int i = 0; i < box->getNumItems(); ++i)
        EXPECT_FALSE (box->getItem (i)->isSelected);
    openFully();
    EXPECT_LT (box->getListContainer().markerY, 0);
    EXPECT_EQ (box->getListViewport().getViewPositionY(), 0);
    EXPECT_TRUE (changes.isEmpty());   // setSelectedId never reports
}

TEST_F (ComboBoxTest, LongListScrollsTheSelectedEntryToTheTopAsFarAsItCan)
{
    build (600);
    for (int id = 5; id <= 30; ++id)
        box->addItem (juce::String (id), id, true, juce::Colours::white);

    // Thirty rows are 780 high, and the 400 pixels above the box limit the view, so scrolling ends
    // at 380. Id 10 reaches the top at 234; id 30 would need 754 and stops at 380.
    struct Case { int selected; int viewY; };
    for (auto c : { Case { 10, 9 * 26 }, Case { 30, 30 * 26 - 400 } })
    {
        box->setSelectedId (c.selected);
        box->Show();
        EXPECT_TRUE (box->isOpenedAbove());
        EXPECT_EQ (box->getListTargetBounds(), juce::Rectangle<int> (150, 0, 180, 400));
        // Also waits for the full height, because the scroll position is only meaningful once the
        // view has its final size.
        ASSERT_TRUE (pumpUntil ([this] { return box->isListOpen() && box->getListViewport().getHeight() == 400; }));
        EXPECT_EQ (box->getListViewport().getViewPositionY(), c.viewY) << c.selected;
        box->Hide();
        waitUntilClosed();
    }
}

TEST_F (ComboBoxTest, MenuModeBoxPaintsNothingAndListHasNoDot)
{
    build (600, 0, true);
    // Set after the entries were added, so rows must follow a later change of height. The usual
    // font size, 10 less than the row, would be 0 here and is held at 0.1.
    box->itemHeight = 10;
    box->setSelectedId (2);
    const auto image = widgettest::render (*box);
    for (auto p : { juce::Point<int> (1, 1), juce::Point<int> (90, 15), juce::Point<int> (160, 15) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0);

    openFully();
    EXPECT_EQ (box->getListContainer().markerY, 0);
    EXPECT_FLOAT_EQ (box->getItem (0)->getFont().getHeight(), 0.1f);   // rows under 11 pixels
    // Menu mode changes the looks only: a click on row 2 still reports its id, 3.
    auto* entry = box->getItem (2);
    entry->mouseUp (mouseEvent (*entry, { { 10.0f, 5.0f } }));
    EXPECT_EQ (changes, juce::Array<int> ({ 3 }));
}
