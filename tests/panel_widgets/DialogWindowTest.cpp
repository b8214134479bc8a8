/*
 * Steps a dialog's animation by hand, sends it key and mouse events and closes it from a second
 * thread, then checks visibility, timer, modal state and reported answers. The fixture puts the
 * dialog in a page on the desktop, so that it can really be showing, and collects the values
 * passed to onClose. Most tests call Show first and then act; an empty result array means that the
 * dialog went away, or stayed, without an answer.
 */
#include "widgets/KelDialogWindow.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using widgettest::mouseEvent;

namespace
{
class DialogWindowTest : public ::testing::Test
{
protected:
    DialogWindowTest()
    {
        page.setSize (1024, 600);
        // Unlike addAndMakeVisible, this leaves the dialog hidden until Show.
        page.addChildComponent (dialog);
        page.addToDesktop (0);
        page.setVisible (true);
        dialog.onClose = [this] (bool ok) { results.add (ok); };
    }

    ~DialogWindowTest() override
    {
        // A failed ASSERT leaves a test early, perhaps with the dialog still modal; ending that
        // here keeps the state out of the next test. Passing false also counts a modal dialog that
        // is not the foremost one.
        if (dialog.isCurrentlyModal (false))
            dialog.exitModalState (0);
    }

    // Declared before page and so destroyed after it; page does not own its children and just lets
    // go of the dialog.
    KelDialogWindow dialog { false, false };
    juce::Component page;
    juce::Array<bool> results;
};
} // namespace

TEST_F (DialogWindowTest, CountdownClosesAfterTwoHundredTicksWithoutAResult)
{
    dialog.Show ("Note", "Closing soon", KelDialogWindow::countdown, juce::Colours::darkgrey);
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_TRUE (dialog.isAnimating());
    EXPECT_FLOAT_EQ (dialog.progressStep, 2.0f);

    // Stops one tick short, so that both sides of the limit are checked: still open after 199
    // ticks, closed by the 200th.
    for (int tick = 0; tick < 199; ++tick)
        dialog.advanceAnimation();
    EXPECT_TRUE (dialog.isVisible());
    dialog.advanceAnimation();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (dialog.isAnimating());
    EXPECT_TRUE (results.isEmpty());
}

TEST_F (DialogWindowTest, PendulumAngleStaysWithinHalfATurn)
{
    dialog.Show ("Busy", {}, KelDialogWindow::pendulum, juce::Colours::black);
    EXPECT_FALSE (dialog.okButton.isVisible());   // the bob swings where it would be
    for (int tick = 0; tick < 200; ++tick)
    {
        dialog.advanceAnimation();
        ASSERT_LE (dialog.progress, juce::MathConstants<float>::pi);
        ASSERT_GE (dialog.progress, -juce::MathConstants<float>::pi);
    }

    // At angle 0 the bob hangs at the horizontal centre, 20 pixels above the bottom.
    dialog.progress = 0.0f;
    // The bob's place follows from this size: x = 400 / 2 = 200, y = 200 - 20 = 180.
    juce::Image image (juce::Image::ARGB, 400, 200, true);
    {
        juce::Graphics g (image);
        dialog.paint (g);   // the box alone, without the OK button over the bob
    }
    EXPECT_EQ (image.getPixelAt (200, 180), juce::Colour (0xFFFAFAFA));
    EXPECT_EQ (image.getPixelAt (200 + 25, 180), juce::Colours::black);
}

TEST_F (DialogWindowTest, KeysAndButtonsReportTheResult)
{
    // result is read only where closes is true.
    struct Case { const char* name; juce::KeyPress key; bool closes; bool result; };
    const Case cases[] = {
        { "Return", juce::KeyPress (juce::KeyPress::returnKey), true, true },
        { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), true, false },
        { "shift Return", juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0), false, false },
        { "ctrl Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false, false },
        { "alt Return", juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0), false, false },
    };
    for (auto& c : cases)
    {
        results.clear();
        dialog.Show ("Question", "Go on?", -1, juce::Colours::black, true);
        EXPECT_FALSE (dialog.keyPressed (c.key, &dialog)) << c.name;   // never consumed
        EXPECT_EQ (! dialog.isVisible(), c.closes) << c.name;
        if (c.closes)
            EXPECT_EQ (results, juce::Array<bool> ({ c.result })) << c.name;
        else
            EXPECT_TRUE (results.isEmpty()) << c.name;
    }

    // Only the first element names std::pair; the second takes its type from it, so both buttons
    // must be of one type.
    for (auto [button, expected] : { std::pair { &dialog.okButton, true }, { &dialog.cancelButton, false } })
    {
        results.clear();
        dialog.Show ("Question", "Go on?", -1, juce::Colours::black, true);
        button->mouseUp (mouseEvent (*button, { { 5.0f, 5.0f } }));
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_EQ (results, juce::Array<bool> ({ expected }));
    }
}

TEST_F (DialogWindowTest, CloseFromAnotherThreadHidesAndLeavesTheModalState)
{
    dialog.Show ("Working", "Please wait", KelDialogWindow::pendulum, juce::Colours::black, false, true);
    ASSERT_TRUE (dialog.isCurrentlyModal (false));
    ASSERT_TRUE (dialog.isAnimating());

    std::atomic<bool> done { false };
    // done is set after Close returns, and this thread keeps handling messages meanwhile. Joining
    // first would hang if Close waits for the message thread.
    std::thread closer ([&] { dialog.Close(); done = true; });
    const bool finished = widgettest::pumpUntil ([&] { return done.load(); }, 5000);
    // Must come before the ASSERT: returning from the test with an unjoined std::thread would end
    // the whole program.
    closer.join();
    ASSERT_TRUE (finished);

    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (dialog.isCurrentlyModal (false));
    EXPECT_FALSE (dialog.isAnimating());
    EXPECT_TRUE (results.isEmpty());
}

TEST_F (DialogWindowTest, CloseWhenNotShowingStillStopsTimerAndModalState)
{
    // A component shows only if its whole parent chain is visible and on the desktop.
    page.removeFromDesktop();   // nothing is showing now
    dialog.Show ("Working", {}, KelDialogWindow::countdown, juce::Colours::black, false, true);
    ASSERT_FALSE (dialog.isShowing());
    dialog.Close();
    EXPECT_FALSE (dialog.isAnimating());
    EXPECT_FALSE (dialog.isCurrentlyModal (false));
}

TEST_F (DialogWindowTest, EmptyTextsDrawOnlyTheStripAndBackground)
{
    dialog.backgroundColour = juce::Colours::black;
    const auto image = widgettest::render (dialog);
    // Title strip, then plain background where the title and the message would go.
    EXPECT_EQ (image.getPixelAt (200, 16), juce::Colour (0xFFA0A0A0));
    // Samples every third pixel, y from 40 to 148, below the strip.
    for (int y = 40; y < 150; y += 3)
        for (int x = 5; x < 395; x += 3)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::black) << x << "," << y;
}
