/*
 * Checks four kinds of button by calling their mouse handlers with hand-made events and by
 * rendering them into images whose pixels are compared with expected colours. No window or message
 * loop is needed, because state, callbacks and painting are all examined straight after each call.
 * Every test builds its own buttons, so the order of tests does not matter. The film-strip tests
 * share a four-colour strip and a helper that turns a rendered button back into the frame it
 * shows.
 */
#include "widgets/ImgToggleButton.h"
#include "widgets/KelSquareButton2.h"
#include "widgets/SingleFrameImgButton.h"
#include "widgets/SquareButton.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using widgettest::mouseEvent;
using widgettest::solidImage;

//==============================================================================
TEST (SquareButtonTest, ReleaseLatchesAndReportsUnlessDraggedOrDisabled)
{
    // A momentary click reports but leaves isOn at 0. A dragged release or a disabled parent stops
    // both the latch and the report.
    struct Case { const char* name; int momentary; bool dragged; bool parentEnabled; int expectedIsOn; int expectedCalls; };
    const Case cases[] = {
        { "latching click", 0, false, true, 1, 1 },
        { "momentary click", 1, false, true, 0, 1 },
        { "dragged release", 0, true, true, 0, 0 },
        { "inside a disabled dialog", 0, false, false, 0, 0 },
    };
    for (auto c : cases)
    {
        juce::Component dialog;
        SquareButton button ("OK");
        dialog.addAndMakeVisible (button);
        // Only the parent is disabled. Component::isEnabled also takes the parents into account,
        // so a button that is itself enabled still counts as disabled here.
        dialog.setEnabled (c.parentEnabled);
        button.momentary = c.momentary;
        int calls = 0;
        button.onMouseUp = [&] (const juce::MouseEvent&) { ++calls; };

        button.mouseUp (mouseEvent (button, { { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 1, c.dragged }));
        EXPECT_EQ (button.isOn, c.expectedIsOn) << c.name;
        EXPECT_EQ (calls, c.expectedCalls) << c.name;
    }
}

TEST (SquareButtonTest, CaptionHeights)
{
    // The panel's GENERATE button is 60 high: KelSquareButton2 uses at least 14,
    // SquareButton at most 14.
    EXPECT_FLOAT_EQ (KelSquareButton2::captionHeightFor (60), 36.0f);
    EXPECT_FLOAT_EQ (SquareButton::captionHeightFor (60), 14.0f);
    // Both classes start from 0.6 of the height and differ in the limit. For 20 that gives 12,
    // which KelSquareButton2 raises to 14 and SquareButton keeps; for 60 it gives 36, which only
    // SquareButton cuts down.
    EXPECT_FLOAT_EQ (KelSquareButton2::captionHeightFor (20), 14.0f);
    EXPECT_FLOAT_EQ (SquareButton::captionHeightFor (20), 12.0f);
}

TEST (SquareButtonTest, PaintsLatchedStateLight)
{
    SquareButton button ("OK");
    // The pixel at (3, 3) is near the corner, inside the fill and away from the caption, so it
    // shows the background colour alone.
    button.setSize (120, 30);
    EXPECT_EQ (widgettest::render (button).getPixelAt (3, 3), juce::Colour (0xFF404244));
    // isOn is set directly, without a click, so the second picture proves that painting reads the
    // field itself.
    button.isOn = 1;
    EXPECT_EQ (widgettest::render (button).getPixelAt (3, 3), juce::Colour (0xFFFFFAFA));
}

//==============================================================================
TEST (KelSquareButton2Test, LatchingButtonShowsOnStateLighterWithCaption)
{
    const juce::Colour base (0xFF808880);
    KelSquareButton2 button ("", false);
    button.setSize (200, 60);
    button.setColour (juce::TextButton::buttonColourId, base);
    button.setTexts ("GENERATE", "STOP");

    EXPECT_EQ (widgettest::render (button).getPixelAt (5, 30), base);
    button.setToggleState (true, juce::dontSendNotification);
    // Both calls set the value outright instead of scaling it, and the order counts, since the
    // saturation is applied to the already lightened colour.
    const auto on = base.withLightness (0.75f).withSaturation (0.85f);
    EXPECT_EQ (button.getFillColour(), on);
    EXPECT_EQ (widgettest::render (button).getPixelAt (5, 30), on);

    // The button is still toggled on at this point, so grey shows that the disabled state wins
    // over the on colour.
    button.setEnabled (false);
    EXPECT_EQ (button.getFillColour(), juce::Colours::grey);

    // A momentary button keeps the base colour whatever its toggle state.
    KelSquareButton2 momentary ("X", true);
    momentary.setColour (juce::TextButton::buttonColourId, base);
    momentary.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (momentary.getFillColour(), base);
}

// An empty on text takes over the off text, so a button given one caption shows it in both states.
// setTexts also replaces the "Label" passed to the constructor.
TEST (KelSquareButton2Test, CaptionFollowsToggleStateAndTextsFallBack)
{
    struct Case { const char* off; const char* on; const char* shownOff; const char* shownOn; };
    const Case cases[] = {
        { "GENERATE", "STOP", "GENERATE", "STOP" },
        { "GENERATE", "", "GENERATE", "GENERATE" },
    };
    for (auto c : cases)
    {
        KelSquareButton2 button ("Label", false);
        button.setTexts (c.off, c.on);
        EXPECT_EQ (button.textOff, juce::String (c.shownOff));
        EXPECT_EQ (button.textOn, juce::String (c.shownOn));
    }

    // Captions render: a different caption changes the picture, the same one does not.
    KelSquareButton2 a ("", false), b ("", false);
    for (auto* button : { &a, &b })
    {
        button->setSize (200, 60);
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    }
    // The two buttons differ only in their on text, and b falls back to "GENERATE" there. They
    // must therefore look alike while off and different while on.
    a.setTexts ("GENERATE", "STOP");
    b.setTexts ("GENERATE", "");
    // The loops take their limits from x alone, so both images need the same size; here both
    // buttons are 200 x 60.
    auto same = [] (const juce::Image& x, const juce::Image& y)
    {
        for (int py = 0; py < x.getHeight(); ++py)
            for (int px = 0; px < x.getWidth(); ++px)
                if (x.getPixelAt (px, py) != y.getPixelAt (px, py))
                    return false;
        return true;
    };
    const auto offImage = widgettest::render (a);
    EXPECT_TRUE (same (offImage, widgettest::render (b)));

    // Black fill: white text somewhere on the button.
    bool anyWhite = false;
    // Only a pixel fully covered by a letter is exactly white. Smoothed edges mix with the black
    // fill and do not count, so one match is enough.
    for (int py = 0; py < 60; ++py)
        for (int px = 0; px < 200; ++px)
            anyWhite = anyWhite || offImage.getPixelAt (px, py) == juce::Colours::white;
    EXPECT_TRUE (anyWhite);

    // On: "STOP" against "GENERATE".
    a.setToggleState (true, juce::dontSendNotification);
    b.setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE (same (widgettest::render (a), widgettest::render (b)));
}

TEST (KelSquareButton2Test, ImageReplacesTheCaption)
{
    KelSquareButton2 withCaption ("", true), withoutCaption ("", true);
    const auto icon = solidImage (10, 10, juce::Colours::blue);
    for (auto* button : { &withCaption, &withoutCaption })
    {
        button->setSize (100, 40);
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::black);
        button->setImage (icon);
    }
    // Only one of the buttons gets texts, so if a caption were drawn with the image, the pixel
    // comparison below would find it.
    withCaption.setTexts ("GENERATE", "STOP");

    const auto x = widgettest::render (withCaption), y = widgettest::render (withoutCaption);
    EXPECT_EQ (x.getPixelAt (50, 20), juce::Colours::blue);   // centred, scaled to 40 x 40
    // The scaled icon covers x 30 to 69 of the 100 pixels, so x 10 still shows the fill.
    EXPECT_EQ (x.getPixelAt (10, 20), juce::Colours::black);
    // ASSERT ends the test at the first differing pixel, where EXPECT could print up to 4000
    // failures.
    for (int py = 0; py < 40; ++py)
        for (int px = 0; px < 100; ++px)
            ASSERT_EQ (x.getPixelAt (px, py), y.getPixelAt (px, py)) << px << "," << py;
}

//==============================================================================
TEST (SingleFrameImgButtonTest, ClickUnlessDraggedAndPaintWithOpacity)
{
    SingleFrameImgButton button (solidImage (4, 2, juce::Colours::red), 0.5f);
    button.setSize (186, 60);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.mouseUp (mouseEvent (button, { { 5.0f, 5.0f } }));
    // The last argument marks the release as the end of a drag, so only the first release may
    // count.
    button.mouseUp (mouseEvent (button, { { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 1, true }));
    EXPECT_EQ (clicks, 1);

    const auto pixel = widgettest::render (button).getPixelAt (93, 30);   // stretched over all
    // Half of 255 is 127.5, and the tolerance of 2 allows for rounding. Red stays at 255 because
    // getPixelAt returns the colour without the alpha multiplied in.
    EXPECT_NEAR (pixel.getAlpha(), 128, 2);
    EXPECT_EQ (pixel.getRed(), 255);
}

//==============================================================================
namespace
{
// A strip of four 10 x 10 frames, each a different colour.
const juce::Colour frameColours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue, juce::Colours::white };

juce::Image filmStrip()
{
    // The final false leaves the pixels unset, so the loop has to fill all 40 rows.
    juce::Image strip (juce::Image::ARGB, 10, 40, false);
    for (int i = 0; i < 4; ++i)
        strip.clear ({ 0, i * 10, 10, 10 }, frameColours[i]);
    return strip;
}

// The strip frame the button shows, from the colour in the middle of the first
// quarter of the frame it draws.
juce::Colour shownColour (ImgToggleButton& button)
{
    // An eighth of the height falls in the upper colour even when a frame spans two: a 20-row
    // frame is read at row 2, a 10-row frame at row 1. The button must be drawn at its own frame
    // height for this to hold.
    return widgettest::render (button).getPixelAt (button.getWidth() / 2, button.getHeight() / 8);
}

// Counts through the listener interface, while other tests here use onClick.
struct ClickCounter : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++count; }
    int count = 0;
};
} // namespace

// The 40 rows split into four frames of 10. From off, holding the mouse down shows frame 1 and the
// release latches to frame 3; switching off returns to frame 0.
TEST (ImgToggleButtonTest, LatchingStripOfFourFrames)
{
    ImgToggleButton button (filmStrip(), 4, true, false);
    EXPECT_EQ (button.getWidth(), 10);
    EXPECT_EQ (button.getHeight(), 10);
    ClickCounter clicks;
    button.addListener (&clicks);

    EXPECT_EQ (shownColour (button), frameColours[0]);
    button.mouseDown (mouseEvent (button, { { 5.0f, 5.0f } }));
    EXPECT_EQ (shownColour (button), frameColours[1]);
    button.mouseUp (mouseEvent (button, { { 5.0f, 5.0f } }));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (clicks.count, 1);
    EXPECT_EQ (shownColour (button), frameColours[3]);

    button.setToggleState (false, juce::dontSendNotification);   // state from code shows too
    EXPECT_EQ (shownColour (button), frameColours[0]);
    // clicks is declared after the button and so destroyed before it. Removing it keeps the button
    // from holding a pointer to a dead listener.
    button.removeListener (&clicks);
}

// Two frames leave no picture for the pressed state, so the change waits for the release. Frame 1
// starts at row 20, which is blue, hence index 2.
TEST (ImgToggleButtonTest, TwoFrameLatchDoesNotChangeWhilePressed)
{
    ImgToggleButton button (filmStrip(), 2, true, false);   // frames of 20 rows: red/green, blue/white
    EXPECT_EQ (button.getHeight(), 20);
    button.mouseDown (mouseEvent (button, { { 5.0f, 5.0f } }));
    EXPECT_EQ (shownColour (button), frameColours[0]);
    button.mouseUp (mouseEvent (button, { { 5.0f, 5.0f } }));
    EXPECT_EQ (shownColour (button), frameColours[2]);
}

// The requested 4 is replaced by 2, which makes each frame 40 / 2 = 20 rows. Frame 1, shown only
// while pressed, therefore starts with the third colour.
TEST (ImgToggleButtonTest, MomentaryButtonUsesTwoFramesWhateverTheCount)
{
    ImgToggleButton button (filmStrip(), 4, false, false);
    EXPECT_EQ (button.numFrames, 2);
    EXPECT_EQ (button.frameHeight, 20);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    button.mouseDown (mouseEvent (button, { { 5.0f, 5.0f } }));
    EXPECT_EQ (shownColour (button), frameColours[2]);
    button.mouseUp (mouseEvent (button, { { 5.0f, 5.0f } }));
    EXPECT_EQ (shownColour (button), frameColours[0]);
    EXPECT_EQ (clicks, 1);
}

TEST (ImgToggleButtonTest, RightClickOnlyReportsThePopupClick)
{
    ImgToggleButton button (filmStrip(), 2, false, false);
    int clicks = 0, popups = 0;
    button.onClick = [&] { ++clicks; };
    button.onPopupMenuClick = [&] { ++popups; };
    // The press must not move the frame either, which is why currentFrame is checked before the
    // release.
    button.mouseDown (widgettest::rightClick (button, { 5.0f, 5.0f }));
    EXPECT_EQ (button.currentFrame, 0);
    button.mouseUp (widgettest::rightClick (button, { 5.0f, 5.0f }));
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (popups, 1);
    EXPECT_EQ (shownColour (button), frameColours[0]);
}

// Reversal swaps the ends: off shows frame 3 and on shows frame 0. Painting three times catches a
// frame index that is flipped in place on each paint, as it would alternate between 3 and 0.
TEST (ImgToggleButtonTest, ReversedStripShowsTheSameFrameOnEveryRepaint)
{
    ImgToggleButton button (filmStrip(), 4, true, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (shownColour (button), frameColours[3]) << "paint " << i;
    button.setToggleState (true, juce::dontSendNotification);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (shownColour (button), frameColours[0]) << "paint " << i;
}

// A count of 0 is raised to 1, so the frame height is 40 / 1 = 40. The click latches the button,
// yet the only frame, starting with red, must still be the one drawn.
TEST (ImgToggleButtonTest, LatchingStripWithoutFramesDrawsTheWholeImage)
{
    ImgToggleButton button (filmStrip(), 0, true, false);
    EXPECT_EQ (button.numFrames, 1);
    EXPECT_EQ (button.getHeight(), 40);
    button.mouseUp (mouseEvent (button, { { 5.0f, 5.0f } }));
    EXPECT_EQ (shownColour (button), frameColours[0]);
}
