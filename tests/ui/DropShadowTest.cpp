#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "widgets/KelDropShadower.h"

namespace
{
struct Scene
{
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
} // namespace
