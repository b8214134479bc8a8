/*
 * Clicks a two-position switch and steps its lever by hand, checking that the toggle state flips
 * at once while the lever slides after it. The fixture's switch is 100 pixels wide at full size,
 * so the lever travels 50, and a listener records the state seen at each notification. A state set
 * from code takes another path, with no slide and, as called here, no notification. The last tests
 * sample rendered pixels and the outline.
 */
#include "widgets/KelRockerSwitch.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using widgettest::mouseEvent;

namespace
{
struct ClickCounter : juce::Button::Listener
{
    // Reads the state during the callback, which shows that the flip comes before the
    // notification; the array's size counts the calls.
    void buttonClicked (juce::Button* b) override { states.add (b->getToggleState()); }
    juce::Array<bool> states;
};

class RockerSwitchTest : public ::testing::Test
{
protected:
    RockerSwitchTest()
    {
        sw.setSize (100, 30);
        sw.setFullSize (true);
        sw.addListener (&clicks);
    }
    // clicks is declared after sw and so is destroyed first; without this the switch would keep a
    // pointer to a dead listener.
    ~RockerSwitchTest() override { sw.removeListener (&clicks); }

    // Sends just a release, at the centre of the 100 x 30 switch.
    void click() { sw.mouseUp (mouseEvent (sw, { { 50.0f, 15.0f } })); }

    KelRockerSwitch sw { "btn_MTC_Type" };
    ClickCounter clicks;
};
} // namespace

TEST_F (RockerSwitchTest, ClickFlipsStateNotifiesOnceAndSlidesTheLeverInFiveTicks)
{
    click();
    EXPECT_TRUE (sw.getToggleState());
    ASSERT_EQ (clicks.states.size(), 1);
    EXPECT_TRUE (clicks.states[0]);
    EXPECT_TRUE (sw.isAnimating());
    EXPECT_FLOAT_EQ (sw.getLeverX(), 0.0f);   // switching on: starts over the on caption

    const float half = 50.0f;
    // Each tick moves the lever 2/9 of its travel, about 11.1 pixels. The fifth would reach 10/9
    // and is limited to 1, so the last move is half as long.
    const float expected[] = { 2.0f / 9.0f, 4.0f / 9.0f, 6.0f / 9.0f, 8.0f / 9.0f, 1.0f };
    for (int tick = 0; tick < 5; ++tick)
    {
        EXPECT_TRUE (sw.isAnimating()) << "tick " << tick;
        sw.advanceLever();
        EXPECT_NEAR (sw.getLeverX(), expected[tick] * half, 1.0e-4f) << "tick " << tick;
    }
    EXPECT_FALSE (sw.isAnimating());

    click();   // and back off: the lever slides from the right half to the left
    EXPECT_FALSE (sw.getToggleState());
    EXPECT_FLOAT_EQ (sw.getLeverX(), half);
    for (int tick = 0; tick < 5; ++tick)
        sw.advanceLever();
    EXPECT_FLOAT_EQ (sw.getLeverX(), 0.0f);
    EXPECT_FALSE (sw.isAnimating());
    EXPECT_EQ (clicks.states.size(), 2);
}

TEST_F (RockerSwitchTest, PopupMenuClicksDoNothing)
{
    sw.mouseUp (widgettest::rightClick (sw, { 50.0f, 15.0f }));
    EXPECT_FALSE (sw.getToggleState());
    EXPECT_TRUE (clicks.states.isEmpty());
    EXPECT_FALSE (sw.isAnimating());
}

TEST_F (RockerSwitchTest, SecondClickDuringAnimationRestartsFromTheOtherSide)
{
    // After two ticks the lever is at 4/9 x 50 = 22.2. The second click does not turn it round
    // there: it starts again from 50 and needs all five ticks.
    click();
    sw.advanceLever();
    sw.advanceLever();
    click();
    EXPECT_FALSE (sw.getToggleState());
    EXPECT_FLOAT_EQ (sw.getLeverX(), 50.0f);
    EXPECT_TRUE (sw.isAnimating());
    for (int tick = 0; tick < 5; ++tick)
        sw.advanceLever();
    EXPECT_FALSE (sw.isAnimating());
    EXPECT_FLOAT_EQ (sw.getLeverX(), 0.0f);
}

TEST_F (RockerSwitchTest, StateSetFromCodeMovesTheLeverAtOnceUnlessAnimating)
{
    sw.setToggleState (true, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (sw.getLeverX(), 50.0f);
    EXPECT_TRUE (clicks.states.isEmpty());

    // During an animation the lever finishes the move chosen at the click ...
    click();   // now off, lever heading left
    // The state is now on, but the slide begun by the click still ends at 0, so for a while lever
    // and state disagree.
    sw.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (sw.getToggleState());
    for (int tick = 0; tick < 5; ++tick)
        sw.advanceLever();
    EXPECT_FLOAT_EQ (sw.getLeverX(), 0.0f);
    // ... and the next hover change puts it where the state says.
    sw.setState (juce::Button::buttonOver);
    EXPECT_FLOAT_EQ (sw.getLeverX(), 50.0f);
}

TEST_F (RockerSwitchTest, PaintsBodyCaptionsAndLever)
{
    const juce::Colour background (0xFF404040), lever (0xFFA0A0A0);
    sw.setColours (background, lever, juce::Colours::black);
    sw.setFullSize (false);   // 80-pixel body inside a 100-pixel component
    sw.onLabel = "FF";
    sw.offLabel = "QF";

    // The 80-pixel body has halves of 40: x = 20 and x = 60 are their centres, and x = 41 is just
    // inside the right one.
    auto image = widgettest::render (sw);
    EXPECT_EQ (image.getPixelAt (20, 15), lever);        // off: lever over the on caption
    EXPECT_EQ (image.getPixelAt (41, 2), background);    // beside the off caption
    EXPECT_EQ (image.getPixelAt (0, 15), lever);         // outline
    EXPECT_EQ (image.getPixelAt (90, 15).getAlpha(), 0); // right of the body: unpainted

    sw.setToggleState (true, juce::dontSendNotification);
    image = widgettest::render (sw);
    EXPECT_EQ (image.getPixelAt (60, 15), lever);
    EXPECT_EQ (image.getPixelAt (2, 2), background);

    sw.setEnabled (false);
    image = widgettest::render (sw);
    // 0x80 is half of 255, rounded up; the tolerance of 2 allows for rounding in the blend.
    EXPECT_NEAR (image.getPixelAt (2, 2).getAlpha(), 0x80, 2);   // half-opacity body
}

TEST_F (RockerSwitchTest, CaptionFontAndShape)
{
    struct Case { int height; float font; };
    // The font is not in fixed proportion to the height: 30 gives half of it, 16 gives three
    // quarters.
    for (auto c : { Case { 30, 15.0f }, Case { 16, 12.0f } })
    {
        sw.setSize (100, c.height);
        EXPECT_FLOAT_EQ (sw.getCaptionFontHeight(), c.font) << c.height;
    }

    // The loop above left the height at 16.
    sw.setSize (100, 30);
    sw.setFullSize (false);
    // Half the height, so each end is a half circle. (1, 1) is about 19.8 from the left arc's
    // centre at (15, 15), more than the radius, while (40, 1) is on the straight part.
    sw.setCornerRadius (15.0f);
    const auto shape = sw.getShape().getBounds();
    EXPECT_EQ (shape, juce::Rectangle<float> (0.0f, 0.0f, 80.0f, 30.0f));
    // Semicircular ends: the corner of the bounding box is outside the shape.
    EXPECT_FALSE (sw.getShape().contains (1.0f, 1.0f));
    EXPECT_TRUE (sw.getShape().contains (40.0f, 1.0f));
}
