// Needle meter, LED, film-strip animation, XY pad and slide selector.

#include "widgets/ImgAnimation.h"
#include "widgets/KelImageSlideSelector.h"
#include "widgets/KelPadXY.h"
#include "widgets/KelRealisticLED.h"
#include "widgets/NeedleVuMeter.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace widgettest;

//==============================================================================
TEST (NeedleVuMeter, ShowsTheTruncatedFrameAndNoNeedleOutsideTheStrip)
{
    // Needle frames cover the left half only, so the dial shows on the right.
    const auto needles = verticalStrip (20, 10, 10);
    // The dial is plain white, so a pixel at x = 15 that is no longer white would mean the dial
    // was lost, whatever the needle does.
    const auto dial = solidImage (20, 10, juce::Colours::white);
    NeedleVuMeter meter (dial, needles, 20);
    meter.setSize (20, 10);

    struct Case { float value; int frame; };
    // With 20 frames the value is scaled by 19 and cut down: 0.5 x 19 = 9.5 shows frame 9, where
    // scaling by 20 would give 10. A value of 1.2 would point to 22.8, past the strip, so no
    // needle is drawn; it is not held at frame 19. The -1 stands for a pixel that belongs to no
    // frame.
    for (auto c : { Case { 0.0f, 0 }, Case { 0.5f, 9 }, Case { 1.0f, 19 }, Case { 1.2f, -1 }, Case { -0.1f, -1 } })
    {
        meter.setValue (c.value);
        const auto image = render (meter);
        EXPECT_EQ (frameOf (image.getPixelAt (5, 5)), c.frame) << c.value;
        EXPECT_EQ (image.getPixelAt (15, 5), juce::Colours::white) << c.value;   // dial still drawn
    }
}

TEST (NeedleVuMeter, FrameCountsBelowOneCountAsOne)
{
    for (int frames : { 0, -3 })
    {
        NeedleVuMeter meter ({}, verticalStrip (1, 10, 10), frames);
        meter.setSize (10, 10);
        meter.setValue (1.0f);
        // One frame takes the full picture height, 10. Dividing by the given count would fail for
        // 0 and give a negative height for -3.
        EXPECT_EQ (meter.frameHeight, 10);
        EXPECT_EQ (frameOf (render (meter).getPixelAt (5, 5)), 0);   // no background: needle only
    }
}

//==============================================================================
TEST (ImgAnimation, ValueSelectsATruncatedFrameLimitedToTheStrip)
{
    ImgAnimation animation (verticalStrip (10, 8, 8), 10);
    animation.setSize (8, 8);
    struct Case { float value; int frame; };
    // Ten frames scale the value by 9 and cut it down: 0.95 gives 8.55, so frame 8, and 0.5 gives
    // 4.5, so frame 4. Unlike the needle meter, values outside 0 to 1 are held at the first or
    // last frame.
    for (auto c : { Case { 0.95f, 8 }, Case { 1.5f, 9 }, Case { -0.5f, 0 }, Case { 0.5f, 4 } })
    {
        animation.setValue (c.value);
        EXPECT_EQ (animation.currentFrame, c.frame) << c.value;
        // The painted pixel is checked as well as the index, since a right index could still be
        // drawn from the wrong part of the strip.
        EXPECT_EQ (frameOf (render (animation).getPixelAt (4, 4)), c.frame) << c.value;
    }
}

TEST (ImgAnimation, SingleFrameAndMissingPicture)
{
    // A count of 0 behaves as 1. The value is kept as it was given, 0.9, even though there is only
    // frame 0 to show for it.
    for (int frames : { 1, 0 })
    {
        ImgAnimation single (verticalStrip (1, 8, 8), frames);
        single.setValue (0.9f);
        EXPECT_EQ (single.currentFrame, 0);
        EXPECT_FLOAT_EQ (single.value, 0.9f);
    }

    ImgAnimation empty ({}, 5);
    empty.setSize (4, 4);
    // Colours::black is opaque, so the widget has to fill its area itself when it has no picture;
    // an unpainted pixel would not match.
    EXPECT_EQ (render (empty).getPixelAt (2, 2), juce::Colours::black);
}

//==============================================================================
TEST (KelRealisticLED, GeometryFollowsTheWidth)
{
    KelRealisticLED led;
    led.setSize (20, 30);   // the height plays no part
    // At width 20 the LED circle starts at 20% of the width and is 60% of it across: 4 and 12. If
    // the height of 30 counted, the bounds would not be the same in both directions.
    EXPECT_EQ (led.ledPath.getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 12.0f, 12.0f));
    const auto spot = led.highlightPath.getBounds();
    // The highlight runs from 6.6 to 11.4, so its centre is at 9, up and left of the LED's centre
    // at 10. These numbers have no exact float form, hence the tolerance.
    EXPECT_NEAR (spot.getX(), 6.6f, 1e-4);
    EXPECT_NEAR (spot.getY(), 6.6f, 1e-4);
    EXPECT_NEAR (spot.getWidth(), 4.8f, 1e-4);
    EXPECT_NEAR (spot.getHeight(), 4.8f, 1e-4);
}

TEST (KelRealisticLED, BrightnessIsKeptBetweenFourTenthsAndOne)
{
    KelRealisticLED led;
    led.setSize (20, 20);
    struct Case { float value, brightness; int glow; };
    // The glow radius at this width is 5 x brightness, cut down: 0.7 gives 3.5, so 3. NaN needs
    // its own case because ordered comparisons with it are false, so a limit made of plain
    // comparisons can let it through.
    for (auto c : { Case { 1.0f, 1.0f, 5 }, Case { 0.4f, 0.4f, 2 }, Case { 0.0f, 0.4f, 2 }, Case { 7.0f, 1.0f, 5 }, Case { 0.7f, 0.7f, 3 },
                    Case { std::numeric_limits<float>::quiet_NaN(), 0.4f, 2 } })   // not a level: the lowest
    {
        led.setValue (c.value);
        EXPECT_FLOAT_EQ (led.brightness, c.brightness) << c.value;
        EXPECT_EQ (led.glowRadius(), c.glow) << c.value;
    }

    // Off is still visibly lit: the centre shows the colour at brightness 0.4.
    led.ledColour = juce::Colours::red;
    led.setValue (0.0f);
    // The point (10, 13) lies inside the circle, which ends at 16, but below the highlight, which
    // ends at 11.4, so the LED's own colour is read.
    const auto centre = render (led).getPixelAt (10, 13);
    // Dimming darkens the colour and leaves it opaque: red drops to about 102 while alpha stays
    // full.
    EXPECT_EQ (centre.getAlpha(), 0xFF);
    EXPECT_NEAR (centre.getRed(), 0.4 * 255, 3);
    EXPECT_LE (centre.getGreen(), 2);   // HSB round trip
}

//==============================================================================
class Pad : public ::testing::Test
{
protected:
    Pad()
    {
        pad.setSize (200, 100);
        pad.onPositionChanged = [this] (float x, float y) { reports.push_back ({ x, y }); };
    }

    // There is no background picture, so pixels beside the handle stay transparent, which the
    // drawing check relies on. The handle is 20 x 20 and both margins are 10.
    KelPadXY pad { {}, solidImage (20, 20, juce::Colours::orange), 10, 10 };
    std::vector<juce::Point<float>> reports;
};

TEST_F (Pad, HandleFollowsTheMouseWithinItsTravelAndReports)
{
    // The largest corner position is the size less the handle less the margin: 200 - 20 - 10 = 170
    // and 100 - 20 - 10 = 70. The corner therefore travels 160 across and 60 down, starting at 10.
    EXPECT_EQ (pad.maxX(), 170);
    EXPECT_EQ (pad.maxY(), 70);

    struct Case { juce::Point<float> mouse; juce::Point<int> corner; juce::Point<float> value; };
    // The handle is centred on the mouse, so its corner is 10 less than the mouse position. Mouse
    // 100 gives corner 90 and value (90 - 10) / 160 = 0.5. Mouse 0 would give -10 and is held at
    // 10; mouse 180 reaches 170 exactly, without being limited.
    const std::vector<Case> cases {
        { { 100, 50 }, { 90, 40 }, { 0.5f, 0.5f } },
        { { 0, 0 }, { 10, 10 }, { 0.0f, 0.0f } },
        { { 300, 300 }, { 170, 70 }, { 1.0f, 1.0f } },
        { { 180, 80 }, { 170, 70 }, { 1.0f, 1.0f } },
    };
    for (auto& c : cases)
    {
        reports.clear();
        pad.mouseDrag (at (pad, c.mouse.x, c.mouse.y));
        EXPECT_EQ (juce::Point<int> (pad.knobX, pad.knobY), c.corner) << c.mouse.toString();
        // An assertion that ends the test, because the lines below read the first report and would
        // run off an empty vector.
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_FLOAT_EQ (reports[0].x, c.value.x) << c.mouse.toString();
        EXPECT_FLOAT_EQ (reports[0].y, c.value.y) << c.mouse.toString();
    }
}

TEST_F (Pad, ClickReportsOnPressAndOnRelease)
{
    int mouseEvents = 0;
    pad.onMouseEvent = [&] (const juce::MouseEvent&) { ++mouseEvents; };
    pad.mouseDown (at (pad, 100, 50));
    pad.mouseUp (at (pad, 100, 50));
    EXPECT_EQ (reports.size(), 2u);
    EXPECT_EQ (mouseEvents, 2);

    // The handle is drawn at its corner.
    const auto image = render (pad);
    // Two neighbouring pixels fix the left edge: the handle begins at x = 90, and x = 89 is
    // untouched.
    EXPECT_EQ (image.getPixelAt (90, 40), juce::Colours::orange);
    EXPECT_EQ (image.getPixelAt (89, 40).getAlpha(), 0);
}

TEST_F (Pad, SetValuePlacesTheHandleSilently)
{
    // This is the reverse of the mouse path: 10 + 0.5 x 160 = 90 and 10 + 0.5 x 60 = 40. No report
    // follows, so an owner can set the value without hearing it back.
    pad.setValue (0.5f, 0.5f);
    EXPECT_EQ (juce::Point<int> (pad.knobX, pad.knobY), juce::Point<int> (90, 40));
    pad.setValue (0.0f, 1.0f);
    EXPECT_EQ (juce::Point<int> (pad.knobX, pad.knobY), juce::Point<int> (10, 70));
    EXPECT_TRUE (reports.empty());
}

TEST_F (Pad, EmptyOrReversedTravelReportsZeroAtTheMargin)
{
    // Width 40 gives a largest x of 10, equal to the margin, so the travel is zero. Height 30
    // gives 0, below the margin, so the travel is reversed. At 10 x 10 both directions are
    // reversed.
    for (auto size : { juce::Point<int> (40, 100), juce::Point<int> (200, 30), juce::Point<int> (10, 10) })
    {
        pad.setSize (size.x, size.y);
        reports.clear();
        pad.mouseDown (at (pad, 300, 300));
        ASSERT_EQ (reports.size(), 1u);
        const bool xEmpty = pad.maxX() <= pad.marginX, yEmpty = pad.maxY() <= pad.marginY;
        if (xEmpty)
        {
            EXPECT_EQ (pad.knobX, 10) << size.toString();
            EXPECT_EQ (reports[0].x, 0.0f) << size.toString();
        }
        if (yEmpty)
        {
            EXPECT_EQ (pad.knobY, 10) << size.toString();
            EXPECT_EQ (reports[0].y, 0.0f) << size.toString();
        }
        // Dividing by a travel of zero would give NaN or infinity, which must not reach the owner
        // on either axis.
        EXPECT_TRUE (std::isfinite (reports[0].x) && std::isfinite (reports[0].y)) << size.toString();

        // Placing by value needs the same guard: at height 30, half of the reversed travel would
        // put the handle at 10 - 5 = 5, inside the margin.
        pad.setValue (0.5f, 0.5f);
        if (xEmpty)
        {
            EXPECT_EQ (pad.knobX, 10) << size.toString();
        }
        if (yEmpty)
        {
            EXPECT_EQ (pad.knobY, 10) << size.toString();
        }
    }
}

//==============================================================================
// Four frames of 100 x 50 side by side; frame i is filled with red = i.
class SlideSelector : public ::testing::Test
{
protected:
    SlideSelector()
    {
        juce::Graphics g (strip);
        for (int i = 0; i < 4; ++i)
        {
            // The casts select the constructor that takes red, green and blue as bytes.
            g.setColour (juce::Colour ((juce::uint8) i, (juce::uint8) 0x80, (juce::uint8) 0x40));
            g.fillRect (i * 100, 0, 100, 50);
        }
    }

    void SetUp() override
    {
        selector = std::make_unique<KelImageSlideSelector> (strip, 4);
        selector->onFrameChanged = [this] (int f) { reported.push_back (f); };
    }

    // The vector that the callback writes to is declared after the selector, so it would be
    // destroyed first. Resetting here ends the selector while the vector still exists.
    void TearDown() override { selector.reset(); }

    void click (float x, int clicks = 1)
    {
        Mouse m { { x, 25.0f } };
        m.clicks = clicks;
        selector->mouseDown (mouseEvent (*selector, m));
        selector->mouseUp (mouseEvent (*selector, m));
    }

    // The strip moves left as the view moves right, so frame n has its destination at x = -100 x
    // n. When nothing is animating, JUCE returns the current bounds instead.
    juce::Rectangle<int> slideTarget() { return selector->animator.getComponentDestination (&selector->stripView); }

    // Ends a running slide at its destination, as its last animation step would.
    void finishSlide() { selector->animator.cancelAllAnimations (true); }

    juce::Image strip { juce::Image::ARGB, 400, 50, true };
    std::unique_ptr<KelImageSlideSelector> selector;
    std::vector<int> reported;
};

TEST_F (SlideSelector, IsOneFrameWide)
{
    EXPECT_EQ (selector->getWidth(), 100);
    EXPECT_EQ (selector->getHeight(), 50);
    EXPECT_EQ (selector->frameWidth, 100);
    EXPECT_EQ (frameOf (render (*selector).getPixelAt (50, 25)), 0);
}

TEST_F (SlideSelector, ArrowClickMovesOneFrameAndSlidesWithoutReporting)
{
    click (90.0f);
    // The index changes at once; the picture follows only after the 50 ms timer has fired.
    EXPECT_EQ (selector->currentFrame, 1);
    EXPECT_TRUE (selector->isTimerRunning());
    EXPECT_EQ (selector->getTimerInterval(), 50);

    // The callback is called by hand, so the test does not depend on real time passing.
    selector->timerCallback();
    // A timer running at some other interval is accepted here; only the 50 ms wait must be over.
    EXPECT_FALSE (selector->isTimerRunning() && selector->getTimerInterval() == 50);
    EXPECT_EQ (slideTarget(), juce::Rectangle<int> (-100, 0, 400, 50));

    finishSlide();
    EXPECT_EQ (selector->getViewPositionX(), 100);
    EXPECT_EQ (selector->currentFrame, 1);
    EXPECT_TRUE (reported.empty());
    EXPECT_EQ (frameOf (render (*selector).getPixelAt (50, 25)), 1);

    click (5.0f);   // left zone
    EXPECT_EQ (selector->currentFrame, 0);
}

TEST_F (SlideSelector, DoubleClickInAnArrowZoneGoesToTheEnd)
{
    click (95.0f, 2);
    EXPECT_EQ (selector->currentFrame, 3);
    selector->timerCallback();
    EXPECT_EQ (slideTarget().getX(), -300);

    // Puts the view on the last frame directly, without waiting for the slide.
    selector->setViewPosition (300, 0);
    click (95.0f, 2);   // already on the last frame: the right zone does nothing more
    EXPECT_EQ (selector->currentFrame, 3);
    click (5.0f, 2);
    EXPECT_EQ (selector->currentFrame, 0);
    EXPECT_TRUE (reported.empty());
}

TEST_F (SlideSelector, MiddleClickGoesToOnFrameClickedWhenSet)
{
    std::vector<int> clicked;
    selector->onFrameClicked = [&] (int f) { clicked.push_back (f); };
    click (50.0f);
    EXPECT_EQ (clicked, std::vector<int> { 0 });
    EXPECT_EQ (selector->currentFrame, 0);

    selector->onFrameClicked = nullptr;
    click (50.0f);
    EXPECT_EQ (selector->currentFrame, 0);
    // With no click handler, a middle click is treated like the end of a drag: it waits 300 ms,
    // not the 50 ms of an arrow click, then settles on the nearest frame.
    EXPECT_EQ (selector->getTimerInterval(), 300);
    selector->timerCallback();
    EXPECT_EQ (slideTarget().getX(), 0);   // stays on frame 0
}

TEST_F (SlideSelector, DraggingReportsEveryFrameChangeThenSettlesOnTheNearestFrame)
{
    const juce::Point<float> down (50.0f, 25.0f);
    selector->mouseDown (at (*selector, down.x, down.y));
    for (int x = 10; x <= 160; x += 10)
    {
        Mouse m { { down.x - (float) x, down.y } };
        m.downAt = down;
        m.dragged = true;
        selector->mouseDrag (mouseEvent (*selector, m));
        selector->setViewPosition (x, 0);   // what the viewport's drag-to-scroll does
    }
    // The view passes the half-way point between frames twice on its way to 160, so frames 1 and 2
    // are each reported once, not once per step.
    EXPECT_EQ (reported, (std::vector<int> { 1, 2 }));

    // The release is at x = 50 - 160 = -110, outside the widget. It carries the press point and
    // the dragged flag, and has to end a drag, with the 300 ms wait, and not count as an arrow
    // click.
    Mouse release { { down.x - 160.0f, down.y } };
    release.downAt = down;
    release.dragged = true;
    selector->mouseUp (mouseEvent (*selector, release));
    EXPECT_TRUE (selector->isTimerRunning());
    EXPECT_EQ (selector->getTimerInterval(), 300);

    selector->timerCallback();
    EXPECT_EQ (slideTarget().getX(), -200);
    finishSlide();
    EXPECT_EQ (selector->getViewPositionX(), 200);
    EXPECT_EQ (reported, (std::vector<int> { 1, 2 }));   // settling on frame 2 changes nothing
}

TEST_F (SlideSelector, AfterReleaseOnlyTheFirstFurtherChangeIsReported)
{
    selector->mouseDrag (at (*selector, 40, 25));
    // Position 60 is nearer to 100 than to 0, so frame 1 is reported while the drag is still on.
    selector->setViewPosition (60, 0);
    ASSERT_EQ (reported, std::vector<int> { 1 });
    // Momentum after the release moves the view on: one report, then no more.
    selector->mouseUp (mouseEvent (*selector, Mouse { { 40, 25 }, {}, 1, true, juce::Point<float> (50, 25) }));
    selector->setViewPosition (160, 0);
    // Position 260 is nearest to frame 3, yet nothing is added, because the change to frame 2 used
    // up the one report left after the release.
    selector->setViewPosition (260, 0);
    EXPECT_EQ (reported, (std::vector<int> { 1, 2 }));
}

TEST_F (SlideSelector, ValueFromTheOwnerSlidesWithoutReporting)
{
    // The value is scaled by the last index: 1.0 x 3 = 3, and 0.7 x 3 = 2.1 further down gives 2.
    selector->setValue (1.0f);
    EXPECT_EQ (selector->currentFrame, 3);
    EXPECT_FALSE (selector->reportNextChange);
    EXPECT_EQ (selector->getTimerInterval(), 50);
    selector->timerCallback();
    finishSlide();
    EXPECT_EQ (selector->getViewPositionX(), 300);
    EXPECT_TRUE (reported.empty());

    selector->setValue (0.7f);   // frame 2
    EXPECT_EQ (selector->currentFrame, 2);
}

TEST_F (SlideSelector, PressStopsARunningSlide)
{
    selector->setValue (1.0f);
    selector->timerCallback();
    ASSERT_TRUE (selector->animator.isAnimating());
    pump (60);
    selector->mouseDown (at (*selector, 50, 25));
    EXPECT_FALSE (selector->animator.isAnimating());
    const auto stoppedAt = selector->getViewPositionX();
    pump (100);
    EXPECT_EQ (selector->getViewPositionX(), stoppedAt);   // the picture stays where it stopped
    // A stop short of 300 shows that the slide was broken off where it was, not moved to its end.
    EXPECT_LT (stoppedAt, 300);
}

TEST_F (SlideSelector, ArrowsShowOnlyTowardsFurtherFrames)
{
    selector->showArrows = true;
    selector->arrowColour = juce::Colours::white;
    struct Case { int frame; bool left, right; };
    for (auto c : { Case { 0, false, true }, Case { 3, true, false }, Case { 1, true, true } })
    {
        selector->currentFrame = c.frame;
        selector->setViewPosition (c.frame * 100, 0);
        // Set again after the move, so the arrows are judged for this frame whatever the view
        // change did to the index.
        selector->currentFrame = c.frame;
        const auto image = render (*selector);
        // No frame of the strip contains white, so a white pixel near an edge can only come from
        // an arrow.
        EXPECT_EQ (image.getPixelAt (96, 25) == juce::Colours::white, c.right) << c.frame;
        EXPECT_EQ (image.getPixelAt (3, 25) == juce::Colours::white, c.left) << c.frame;
    }
}

TEST (KelImageSlideSelector, OneFrameReportsZeroAndAMissingPictureLeavesItEmpty)
{
    KelImageSlideSelector single (solidImage (100, 50, juce::Colours::blue), 1);
    // With one frame the last index is 0, and dividing by it would give 0 / 0, so zero is returned
    // instead.
    EXPECT_EQ (single.normalisedPosition (0), 0.0);

    KelImageSlideSelector empty ({}, 0);
    // A count of 0 is raised to 1 even without a picture, and no strip is set as the viewed
    // component.
    EXPECT_EQ (empty.numFrames, 1);
    EXPECT_EQ (empty.getViewedComponent(), nullptr);
    empty.setSize (100, 50);
    EXPECT_NO_THROW (render (empty));
}
