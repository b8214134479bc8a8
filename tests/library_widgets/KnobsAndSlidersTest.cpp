// Long press, the flat custom slider, the film-strip knob, the vector knob and
// the image fader.

#include "widgets/ImgRotaryKnob.h"
#include "widgets/ImgVerticalSlider.h"
#include "widgets/KelCustomKnob.h"
#include "widgets/KelCustomSlider.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
// A drag event: pressed at down, now at (x, y).
juce::MouseEvent dragTo (juce::Component& c, juce::Point<float> down, float x, float y)
{
    // The press point stays put while the position moves, so the difference is the drag distance:
    // x = down.x + 10 is a drag of 10 pixels to the right.
    Mouse m;
    m.position = { x, y };
    m.downAt = down;
    m.dragged = true;
    return mouseEvent (c, m);
}
} // namespace

//==============================================================================
// Long press: once after a second, cancelled by release or drag. A mobile-style
// custom slider only cancels it once the drag is recognised as horizontal.
TEST (LongPress, FiresOnceAfterOneSecondUnlessReleasedOrDragged)
{
    struct Case
    {
        const char* name;
        bool mobile;
        // Runs between the press and the wait. It is empty for the case that just holds the
        // button.
        std::function<void (KelCustomSlider&, juce::Point<float>)> during;
        int expectedPresses;
    };
    // One pixel is enough to cancel on the plain slider. On the mobile one 10 pixels down still
    // let the press fire, because a vertical drag is not the slider's own gesture.
    const std::vector<Case> cases {
        { "held", false, {}, 1 },
        { "released", false, [] (auto& s, auto p) { s.mouseUp (at (s, p.x, p.y)); }, 0 },
        { "dragged", false, [] (auto& s, auto p) { s.mouseDrag (dragTo (s, p, p.x + 1, p.y)); }, 0 },
        { "mobile, vertical drag", true, [] (auto& s, auto p) { s.mouseDrag (dragTo (s, p, p.x, p.y + 10)); }, 1 },
        { "mobile, horizontal drag", true, [] (auto& s, auto p) { s.mouseDrag (dragTo (s, p, p.x + 10, p.y)); }, 0 },
    };

    for (auto& c : cases)
    {
        // A new slider for each case, so no timer or gesture state carries over.
        KelCustomSlider slider (200, 20, c.mobile);
        slider.setRange (0.0, 1.0);
        int presses = 0;
        slider.onLongPress = [&] { ++presses; };

        const juce::Point<float> p (100.0f, 10.0f);
        slider.mouseDown (at (slider, p.x, p.y));
        // Calling an empty std::function throws, so the held case must skip this.
        if (c.during)
            c.during (slider, p);
        // Longer than the one second of the press but shorter than two, so the event loop has time
        // for exactly one tick. That the timer does not go on repeating is shown by the
        // isTimerRunning check below.
        pump (1300);
        EXPECT_EQ (presses, c.expectedPresses) << c.name;
        EXPECT_FALSE (slider.isTimerRunning()) << c.name;
    }
}

TEST (LongPress, NoTimerWithoutCallback)
{
    KelCustomKnob knob ("knob");
    knob.setSize (60, 60);
    knob.mouseDown (at (knob, 30, 30));
    EXPECT_FALSE (knob.isTimerRunning());
    knob.onLongPress = [] {};
    // The decision to start the timer is made in mouseDown, so a callback set after the first
    // press needs a second press to take effect.
    knob.mouseDown (at (knob, 30, 30));
    EXPECT_TRUE (knob.isTimerRunning());
    EXPECT_EQ (knob.getTimerInterval(), 1000);
    knob.mouseUp (at (knob, 30, 30));
    EXPECT_FALSE (knob.isTimerRunning());
}

//==============================================================================
TEST (KelCustomSlider, ThumbSitsAtTheTrackEndsForTheRangeExtremes)
{
    KelCustomSlider slider (100, 20, false);   // thumb 16 wide
    slider.colour = juce::Colour (0xFFA0A0A0u);
    slider.setRange (-5.0, 5.0);
    const auto thumb = juce::Colour (0xFFA0A0A0u);

    struct Case { double value; int thumbLeft; };
    // The thumb keeps 2 pixels from either end: its left edge runs from 2 to 100 - 16 - 2 = 82.
    for (auto c : { Case { -5.0, 2 }, Case { 5.0, 100 - 16 - 2 } })
    {
        slider.setValue (c.value, juce::dontSendNotification);
        const auto image = render (slider);
        // Two probes lie 3 pixels inside the thumb's edges and two just outside. For -5 these are
        // x = 5 and 15 inside, 1 and 19 outside; for 5 they are 85 and 95 inside, 81 and 99
        // outside.
        EXPECT_EQ (image.getPixelAt (c.thumbLeft + 3, 10), thumb) << c.value;
        EXPECT_EQ (image.getPixelAt (c.thumbLeft + 16 - 3, 10), thumb) << c.value;
        EXPECT_NE (image.getPixelAt (c.thumbLeft - 1, 10), thumb) << c.value;
        EXPECT_NE (image.getPixelAt (c.thumbLeft + 16 + 1, 10), thumb) << c.value;
    }
}

TEST (KelCustomSlider, TrackIsTheColourDarkenedByHalf)
{
    KelCustomSlider slider (100, 20, false);
    slider.colour = juce::Colour (0xFF80A0C0u);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.0, juce::dontSendNotification);
    // Each channel is halved: 80, A0, C0 become 40, 50, 60 in hex. At the lowest value the thumb
    // ends at x = 18, so x = 60 shows bare track.
    EXPECT_EQ (render (slider).getPixelAt (60, 10), juce::Colour (0xFF405060u));
}

TEST (KelCustomSlider, MobileStyleFirstMovementDecidesTheGesture)
{
    KelCustomSlider slider (200, 20, true);
    slider.setRange (0.0, 1.0);
    slider.setMouseDragSensitivity (200);
    // With velocity mode on, the value would depend on how fast the events follow each other,
    // which a test cannot control.
    slider.setVelocityBasedMode (false);
    const juce::Point<float> p (100.0f, 10.0f);

    // Vertical first: the slider never moves during this gesture, even going sideways later.
    slider.setValue (0.5, juce::dontSendNotification);
    slider.mouseDown (at (slider, p.x, p.y));
    // Three pixels are just past the threshold, so this event fixes the gesture as vertical. The
    // 60 pixels sideways that follow must not change that.
    slider.mouseDrag (dragTo (slider, p, p.x, p.y + 3));
    slider.mouseDrag (dragTo (slider, p, p.x + 60, p.y + 3));
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);
    EXPECT_EQ (slider.gestureState, KelCustomSlider::vertical);
    // While the flag is clear, a surrounding viewport may scroll with the drag; it is set only
    // once the slider claims the gesture.
    EXPECT_FALSE (slider.getViewportIgnoreDragFlag());
    slider.mouseUp (at (slider, p.x + 60, p.y + 3));
    EXPECT_EQ (slider.gestureState, KelCustomSlider::undecided);

    // Horizontal first: the gesture belongs to the slider until release.
    slider.mouseDown (at (slider, p.x, p.y));
    slider.mouseDrag (dragTo (slider, p, p.x + 3, p.y));
    EXPECT_EQ (slider.gestureState, KelCustomSlider::horizontal);
    EXPECT_TRUE (slider.getViewportIgnoreDragFlag());
    // Moves down as well as across, to show that a gesture once horizontal keeps driving the
    // value. The value still starts from 0.5, as the vertical gesture left it alone.
    slider.mouseDrag (dragTo (slider, p, p.x + 40, p.y + 30));
    EXPECT_GT (slider.getValue(), 0.5);
    slider.mouseUp (at (slider, p.x + 40, p.y + 30));
    EXPECT_EQ (slider.gestureState, KelCustomSlider::undecided);
    EXPECT_FALSE (slider.getViewportIgnoreDragFlag());

    // Movements within the threshold decide nothing.
    slider.mouseDown (at (slider, p.x, p.y));
    // Two pixels on each axis stay undecided, while three on one axis were enough above.
    slider.mouseDrag (dragTo (slider, p, p.x + 2, p.y + 2));
    EXPECT_EQ (slider.gestureState, KelCustomSlider::undecided);
    slider.mouseUp (at (slider, p.x + 2, p.y + 2));
}

//==============================================================================
TEST (ImgRotaryKnob, ShowsTheFrameForTheValueAndMirrorsWhenReversed)
{
    const auto strip = verticalStrip (64, 30, 30);
    struct Case { bool reversed; double value; int frame; };
    // The frame is the proportion times 63, rounded down: 0.5 gives 31.5 and so 31. Reversed, 0.25
    // becomes 0.75, which gives 47.25 and so 47.
    const std::vector<Case> cases {
        { false, 0.0, 0 }, { false, 1.0, 63 }, { false, 0.5, 31 },
        { true, 0.0, 63 }, { true, 1.0, 0 }, { true, 0.25, 47 },
    };
    for (auto c : cases)
    {
        ImgRotaryKnob knob (strip, 64, c.reversed);
        knob.setSize (30, 30);
        EXPECT_EQ (knob.frameHeight, 30);
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (frameOf (render (knob).getPixelAt (15, 15)), c.frame) << c.reversed << " " << c.value;
    }
}

TEST (ImgRotaryKnob, ReversedDragAgreesWithThePicture)
{
    ImgRotaryKnob knob (verticalStrip (64, 30, 30), 64, true);
    // The reversal sits in the mapping between value and proportion, which turns p into 1 - p.
    // Dragging uses the same mapping, so the hand and the picture move the same way.
    EXPECT_DOUBLE_EQ (knob.valueToProportionOfLength (0.0), 1.0);
    EXPECT_DOUBLE_EQ (knob.valueToProportionOfLength (1.0), 0.0);
    EXPECT_DOUBLE_EQ (knob.proportionOfLengthToValue (0.25), 0.75);
}

TEST (ImgRotaryKnob, DisabledKnobIsDrawnAtOneFifthOpacity)
{
    juce::Component parent;
    ImgRotaryKnob knob (verticalStrip (4, 20, 20), 4, false);
    parent.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 20, 20);
    parent.setEnabled (false);   // a disabled parent is enough
    const auto pixel = render (knob).getPixelAt (10, 10);
    // One fifth of 255 is 51, so 49 to 53 pass.
    EXPECT_NEAR (pixel.getAlpha(), 0.2 * 255, 2.0);
}

TEST (ImgRotaryKnob, FramesBelowOneCountAsOneAndTextIsOnlyTheSuffix)
{
    // A frame count of 0 is raised to 1, which also keeps it usable as a divisor for the frame
    // height.
    ImgRotaryKnob knob (verticalStrip (1, 20, 20), 0, false);
    EXPECT_EQ (knob.numFrames, 1);
    EXPECT_EQ (knob.frameHeight, 20);
    knob.setSize (20, 20);
    // The highest value is the edge case for a single frame: it must still pick frame 0, not one
    // past the end.
    knob.setValue (1.0);
    EXPECT_EQ (frameOf (render (knob).getPixelAt (10, 10)), 0);

    // The number itself is left out of the text, so without a suffix nothing remains.
    EXPECT_EQ (knob.getTextFromValue (0.5), "");
    knob.setTextValueSuffix (" dB");
    EXPECT_EQ (knob.getTextFromValue (0.5), " dB");
}

//==============================================================================
TEST (KelCustomKnob, ShapeAndDrawingUseTheKnobsOwnColours)
{
    // The disc is a centred circle with a margin of 4 on the shorter side: 40 - 2 * 4 = 32 across,
    // starting at (60 - 32) / 2 = 14 and (40 - 32) / 2 = 4.
    EXPECT_EQ (KelCustomKnob::getKnobShape (60, 40).getBounds(), juce::Rectangle<float> (14.0f, 4.0f, 32.0f, 32.0f));

    KelCustomKnob knob ("knob");
    knob.setBounds (0, 0, 60, 60);
    knob.setRange (0.0, 1.0);
    // The knob is a slider and a look-and-feel at once, and both bases have a setColour. The
    // qualified call picks the look-and-feel's.
    knob.juce::LookAndFeel_V4::setColour (juce::Slider::backgroundColourId, juce::Colour (0xFF102030u));
    const auto image = render (knob);
    EXPECT_EQ (image.getPixelAt (30, 45), juce::Colour (0xFF102030u));   // disc
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);                    // outside the disc
}

//==============================================================================
TEST (ImgVerticalSlider, CapTravelsFromBottomToTopAndCastsItsShadow)
{
    ImgVerticalSlider fader;
    fader.setBounds (0, 0, 20, 120);
    fader.setThumbImage (solidImage (20, 20, juce::Colours::white));
    // The height left over for the cap: 120 - 20.
    EXPECT_EQ (fader.travel, 100);

    struct Case { double value; int top; };
    // The cap's top edge is (1 - value) * 100, so 0.25 puts it at 75. The first and last of its 20
    // rows are probed below.
    for (auto c : { Case { 0.0, 100 }, Case { 1.0, 0 }, Case { 0.25, 75 } })
    {
        fader.setValue (c.value, juce::dontSendNotification);
        const auto image = render (fader);
        EXPECT_EQ (image.getPixelAt (10, c.top), juce::Colours::white) << c.value;
        EXPECT_EQ (image.getPixelAt (10, c.top + 19), juce::Colours::white) << c.value;
        // At the highest value the cap touches row 0 and there is no row above it to look at.
        if (c.top > 0)
        {
            EXPECT_EQ (image.getPixelAt (10, c.top - 1).getAlpha(), 0) << c.value;
        }
    }

    fader.setValue (1.0, juce::dontSendNotification);
    // The cap covers rows 0 to 19 here, so an offset of 30 puts its shadow around rows 30 to 49,
    // with the probe at 40 in the middle. The alpha passed in is not kept: the stored colour is
    // opaque.
    fader.enableShadow (juce::Colour (0x20FF0000u), 2, { 0, 30 });
    EXPECT_EQ (fader.shadow.colour.getAlpha(), 0xFF);
    const auto image = render (fader);
    EXPECT_GT (image.getPixelAt (10, 40).getAlpha(), 0);   // the shadow below the cap at the top
    EXPECT_GT (image.getPixelAt (10, 40).getRed(), 0x80);
}

TEST (ImgVerticalSlider, DoubleClickReturnsToTheDefaultWhenEnabled)
{
    ImgVerticalSlider fader;
    fader.setBounds (0, 0, 20, 120);
    int reports = 0;
    fader.onValueChange = [&] { ++reports; };

    fader.setValue (0.8, juce::dontSendNotification);
    // No return value has been set yet, so the double click must leave 0.8 alone.
    fader.mouseDoubleClick (at (fader, 10, 10));
    EXPECT_DOUBLE_EQ (fader.getValue(), 0.8);

    fader.setDoubleClickReturnValue (true, 0.3);
    fader.mouseDoubleClick (at (fader, 10, 10));
    EXPECT_DOUBLE_EQ (fader.getValue(), 0.3);
    // The setValue above sends no notification, so the one report comes from the double click, and
    // it is there without running the event loop.
    EXPECT_EQ (reports, 1);   // synchronously
}

TEST (ImgVerticalSlider, BackgroundImageOnlyReplacedByAValidOne)
{
    ImgVerticalSlider fader;
    const auto dial = solidImage (4, 4, juce::Colours::blue);
    fader.setBackgroundImage (dial);
    fader.setBackgroundImage ({});
    // Comparing juce::Image objects tells whether they share the same pixel data, so this holds
    // only if the first image was kept.
    EXPECT_TRUE (fader.backgroundImage == dial);
}
