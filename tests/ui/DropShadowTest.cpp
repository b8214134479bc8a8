/*
 * Checks the component that paints a blurred shadow behind another component, both by its geometry
 * and by the pixels it leaves. A test makes a Scene, then a shadower for the scene's control, and
 * most then render the page; the shadower places itself on the control's parent, below the
 * control. Being declared after the Scene, it is destroyed before the page and the control. The
 * later tests compare its output with the same blur drawn directly and cover a shadow too large to
 * keep as a picture.
 */
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "widgets/KelDropShadower.h"

namespace
{
struct Scene
{
    // The page and the control are plain components that paint nothing, so any alpha in a rendered
    // page comes from the shadow.
    Scene()
    {
        page.setBounds (0, 0, 200, 160);
        control.setBounds (50, 60, 100, 40);
        page.addAndMakeVisible (control);
    }

    juce::Image paint() { return widgettest::render (page); }

    juce::Component page, control;
};

TEST (DropShadow, GeometryOfARectangularControl)
{
    Scene s;
    KelDropShadower shadow (s.control, juce::Colours::black.withAlpha (0.5f), 6, { 3, 3 }, {});
    EXPECT_EQ (shadow.getBounds(), juce::Rectangle<int> (47, 57, 112, 52));
    // The shape stays at the control's own place, 50 - 47 = 3; the offset is not in it, as
    // drawForPath() adds that while drawing.
    EXPECT_EQ (shadow.getShape().getBounds(), juce::Rectangle<float> (3, 3, 100, 40));
    EXPECT_EQ (shadow.getParentComponent(), &s.page);
    EXPECT_TRUE (shadow.isVisible());
    EXPECT_GT (s.page.getIndexOfChildComponent (&s.control), s.page.getIndexOfChildComponent (&shadow));

    // Under the control's outline moved by (3, 3), past the control's own corner.
    const auto image = s.paint();
    EXPECT_GT (image.getPixelAt (151, 101).getAlpha(), 60);
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (45, 55).getAlpha(), 0);    // outside the shadower
    // Blurred: lighter towards the edge of the spread.
    EXPECT_LT (image.getPixelAt (157, 80).getAlpha(), image.getPixelAt (152, 80).getAlpha());
}

TEST (DropShadow, NotPaintedWhileTheControlIsHidden)
{
    Scene s;
    KelDropShadower shadow (s.control, juce::Colours::black, 4, { 2, 2 }, {});
    s.control.setVisible (false);
    const auto image = s.paint();
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST (DropShadow, StaysWhereItWasMadeAndFollowsAGivenShape)
{
    Scene s;
    juce::Path disc;
    disc.addEllipse (0, 0, 40, 40);
    KelDropShadower shadow (s.control, juce::Colours::black, 5, { -2, 4 }, disc);
    // Moving the control after the shadower is made leaves the shadow in place. The disc replaces
    // the outline, while the bounds still come from the control's first size: 100 + 2 * 5 = 110.
    s.control.setBounds (0, 0, 10, 10);
    EXPECT_EQ (shadow.getBounds(), juce::Rectangle<int> (50 - 2 - 5, 60 + 4 - 5, 110, 50));
    EXPECT_EQ (shadow.getShape().getBounds(), juce::Rectangle<float> (7, 1, 40, 40));
}

TEST (DropShadow, AbsurdRadiusAndOffsetsAreContained)
{
    Scene s;
    KelDropShadower shadow (s.control, juce::Colours::black, std::numeric_limits<int>::max(),
                            { std::numeric_limits<int>::max(), std::numeric_limits<int>::min() }, {});
    EXPECT_EQ (shadow.getShadow().radius, KelDropShadower::maxRadius);
    EXPECT_GE (shadow.getWidth(), 0);
    KelDropShadower negative (s.control, juce::Colours::black, -10, {}, {});
    EXPECT_EQ (negative.getShadow().radius, 0);
    EXPECT_EQ (negative.getBounds(), s.control.getBounds());
}
// What the blur looks like when drawn straight onto the page, at the same scale.
juce::Image directBlur (const KelDropShadower& shadow, juce::Rectangle<int> page, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) page.getWidth() * scale),
                       juce::roundToInt ((float) page.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // The origin is set after the scale, so the shadower's position is scaled too; the other way
    // round it would count as unscaled pixels.
    g.setOrigin (shadow.getPosition());
    shadow.getShadow().drawForPath (g, shadow.getShape());
    return image;
}

// Alpha alone is compared, which is enough for black shadows. The loops run over a, so both images
// need the same size.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            worst = juce::jmax (worst, std::abs (a.getPixelAt (x, y).getAlpha() - b.getPixelAt (x, y).getAlpha()));
    return worst;
}

TEST (DropShadow, KeptPictureLooksLikeTheBlurAtEveryScale)
{
    // Copying the picture rounds once more than blurring in place (one step of alpha);
    // a window scaled by the user adds resampling at the blur's edge.
    const struct { float scale; int tolerance; } cases[] = { { 1.0f, 1 }, { 1.25f, 6 }, { 2.0f, 6 } };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.scale);
        Scene s;
        KelDropShadower shadow (s.control, juce::Colours::black.withAlpha (0.7f), 8, { 4, 5 }, {});
        const auto expected = directBlur (shadow, s.page.getLocalBounds(), c.scale);
        for (int paint = 0; paint < 2; ++paint)   // the second copies the kept picture
        {
            juce::Image image (juce::Image::ARGB, expected.getWidth(), expected.getHeight(), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            s.page.paintEntireComponent (g, false);
            EXPECT_LE (largestDifference (image, expected), c.tolerance);
        }
    }
}

TEST (DropShadow, TooBigToKeepIsStillDrawn)
{
    Scene s;
    s.control.setBounds (-100000, -100000, 200050, 200060);   // ends at (100050, 100060)
    KelDropShadower shadow (s.control, juce::Colours::black, 6, { 0, 0 }, {});
    // The cast comes before the multiplication because the product, 200062 * 200072, is far beyond
    // a 32-bit int.
    ASSERT_GT ((juce::int64) shadow.getWidth() * shadow.getHeight(), (juce::int64) KelDropShadower::maxCachedPixels);
    // Hiding the control would not do, since a hidden control stops its shadow from being painted.
    s.page.removeChildComponent (&s.control);   // leaves the shadow uncovered
    const auto image = s.paint();
    EXPECT_EQ (image.getPixelAt (100, 80).getAlpha(), 255);   // inside the outline
}
} // namespace
