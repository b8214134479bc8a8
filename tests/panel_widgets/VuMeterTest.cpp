/*
 * Gives a segmented level meter input values, renders it and reads pixels at the segment centres.
 * setValue turns the input into a level from 0 to 1, and painting multiplies that by the number of
 * segments to decide which are lit, the last perhaps in part. Painting also counts down the peak
 * hold, so the number and order of paints matter in the hold tests. The fixture has 22 segments on
 * 220 pixels; some tests change to four segments of 55.
 */
#include "widgets/KelVuMeter2.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const juce::Colour panelBackground (0xFF202020);

// The front panel's meter: 16 green, 3 yellow, 3 red, -72..0 dB, 40 x 220 (10 px segments).
class VuMeterTest : public ::testing::Test
{
protected:
    VuMeterTest()
    {
        meter.setSize (40, 220);
        meter.backgroundColour = panelBackground;
        meter.setSpecs (16, 3, 3);
        meter.dbMin = -72.0f;
        meter.dbMax = 0.0f;
    }

    // Not a mere read: with holdPeak set, each call counts as one frame of the hold.
    juce::Image paint() { return widgettest::render (meter); }
    // Centre pixel of segment i (counted from the bottom) in an image of the meter.
    static juce::Colour segmentPixel (const juce::Image& image, int i) { return image.getPixelAt (20, 220 - i * 10 - 5); }

    KelVuMeter2 meter;
};
} // namespace

TEST_F (VuMeterTest, LevelRule)
{
    struct Case { float input; bool linear; float expected; };
    // An input of 0.1 is -20 dB, which lies (-20 + 72) / 72 = 52/72 of the way up. 2.0 is about +6
    // dB and is limited to full scale. Negative input and NaN both give 0, so neither reaches the
    // drawing code.
    const Case cases[] = {
        { -1.0f, false, 0.0f },
        { 0.0f, false, 0.0f },         // minus infinity dB is limited to dbMin
        { 0.1f, false, 52.0f / 72.0f },
        { 1.0f, false, 1.0f },
        { 2.0f, false, 1.0f },
        { 0.5f, true, 0.5f },
        { 1.5f, true, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), false, 0.0f },
    };
    for (auto c : cases)
    {
        // Set before setValue, which works out the level.
        meter.linearScale = c.linear;
        meter.setValue (c.input);
        EXPECT_NEAR (meter.level, c.expected, 1.0e-5f) << c.input << (c.linear ? " linear" : " dB");
    }

    // Without a dB range (both ends absent, so both 0) the input shows as a fraction.
    meter.linearScale = false;
    // With equal ends the range is 0 and cannot be divided by, so the input itself becomes the
    // level.
    meter.dbMin = meter.dbMax = 0.0f;
    meter.setValue (0.25f);
    EXPECT_FLOAT_EQ (meter.level, 0.25f);
}

TEST_F (VuMeterTest, LitSegmentsAndPartialSegment)
{
    meter.setValue (0.1f);   // L = 15.89: segments 0-14 full, 15 at alpha 0.89
    const auto image = paint();

    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (segmentPixel (image, i), KelVuMeter2::greenColour()) << "segment " << i;

    // The fraction left over from 0.7222 x 22 = 15.89 is the opacity of segment 15.
    const float alpha = 0.7222222f * 22.0f - 15.0f;
    const auto partial = panelBackground.interpolatedWith (KelVuMeter2::greenColour(), alpha);
    EXPECT_TRUE (widgettest::near (segmentPixel (image, 15), partial, 3)) << segmentPixel (image, 15).toDisplayString (true);
    for (int i = 16; i < 22; ++i)
        EXPECT_EQ (segmentPixel (image, i), panelBackground) << "segment " << i;

    // Separator gap at the top edge of each lit segment, brightened outline around.
    EXPECT_EQ (image.getPixelAt (20, 220 - 10), panelBackground);
    EXPECT_EQ (image.getPixelAt (0, 110), juce::Colour (0xFF5F5F5F));
}

TEST_F (VuMeterTest, FullScaleLightsEverySegmentAndHoldsThePeakOnTheLastOne)
{
    meter.holdPeak = true;
    meter.setValue (1.0f);
    const auto image = paint();
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ (segmentPixel (image, i), meter.segmentColours[i]) << "segment " << i;
    // The top edge of the last segment: 220 - 22 x 10 = 0.
    EXPECT_FLOAT_EQ (meter.peakY, 0.0f);
    EXPECT_EQ (meter.peakColour, KelVuMeter2::redColour());
}

TEST_F (VuMeterTest, PeakIsHeldForHoldFramesPlusOnePaints)
{
    meter.holdPeak = true;
    meter.holdFrames = 30;
    meter.setValue (1.0f);
    std::vector<bool> markerShown;
    // 30 hold frames plus one give 31 paints with the marker, 0 to 30; two more show that it stays
    // away.
    for (int paintNo = 0; paintNo < 33; ++paintNo)
    {
        const auto image = paint();
        markerShown.push_back (segmentPixel (image, 21) == KelVuMeter2::redColour());
        // Dropped after the first paint, so from paint 1 on only the held marker can colour the
        // top segment.
        meter.setValue (0.0f);
    }
    for (int paintNo = 0; paintNo < 31; ++paintNo)
        EXPECT_TRUE (markerShown[(size_t) paintNo]) << "paint " << paintNo;
    EXPECT_FALSE (markerShown[31]);
    EXPECT_FALSE (markerShown[32]);
}

TEST_F (VuMeterTest, RisingLevelRestartsTheHold)
{
    meter.holdPeak = true;
    meter.holdFrames = 3;
    meter.setValue (0.1f);
    paint();
    paint();
    meter.setValue (1.0f);
    paint();
    // The higher level starts a new count at 1 instead of carrying on from the two paints before
    // it.
    EXPECT_EQ (meter.holdCounter, 1);
    EXPECT_EQ (meter.peakColour, KelVuMeter2::redColour());
}

TEST_F (VuMeterTest, WholeNumberLevelDrawsAnInvisibleNextSegmentThatCanHoldThePeak)
{
    meter.setSpecs (2, 1, 1);   // 55-pixel segments
    meter.linearScale = true;
    meter.holdPeak = true;
    meter.setValue (0.5f);      // L = 2: segments 0 and 1 lit, segment 2 at alpha 0
    const auto image = paint();
    EXPECT_EQ (image.getPixelAt (20, 220 - 55 - 27), KelVuMeter2::greenColour());
    // The peak sits on the unlit yellow segment and is drawn there at full opacity.
    EXPECT_FLOAT_EQ (meter.peakY, 220.0f - 3.0f * 55.0f);
    EXPECT_EQ (image.getPixelAt (20, 220 - 2 * 55 - 27), KelVuMeter2::yellowColour());
    // y = 27 is the middle of the top segment, which stays dark: the peak goes one segment past
    // the lit ones, no further.
    EXPECT_EQ (image.getPixelAt (20, 27), panelBackground);
}

TEST_F (VuMeterTest, ReversedMeterGrowsDownFromTheTopEdge)
{
    meter.setSpecs (2, 1, 1);
    meter.linearScale = true;
    meter.reversed = true;
    // 0.25 x 4 = 1, so one segment is lit, here the top one, rows 0 to 54.
    meter.setValue (0.25f);
    const auto image = paint();
    EXPECT_EQ (image.getPixelAt (20, 27), KelVuMeter2::greenColour());
    EXPECT_EQ (image.getPixelAt (20, 220 - 27), panelBackground);
}

TEST_F (VuMeterTest, RoundedStyleAndNoSegments)
{
    meter.roundedStyle = true;
    meter.setValue (1.0f);
    auto image = paint();
    EXPECT_EQ (segmentPixel (image, 0), KelVuMeter2::greenColour());
    EXPECT_EQ (image.getPixelAt (2, 220 - 9), panelBackground);   // outside the ellipse

    // The level is still 1 and a peak is asked for, yet there is no segment to light or to hold
    // it; just background and outline remain.
    meter.setSpecs (0, 0, 0);
    meter.holdPeak = true;
    image = paint();
    EXPECT_EQ (image.getPixelAt (20, 110), panelBackground);
    EXPECT_EQ (image.getPixelAt (0, 110), juce::Colour (0xFF5F5F5F));
}
