// Layout types PadXY, NeedleVuMeter, ImgSlideSelector, ImgAnimation and LED.

#include "LayoutTypeBuilders.h"

#include "ui/PluginUI.h"

namespace layout
{
// Builds five small display controls: an XY pad, a needle meter, a slide selector, an image
// animation and an LED. Each builder creates its widget, hands it to a PluginUI collection through
// c.place and finishes the setup on the reference it gets back. Where a required image is missing,
// it returns before anything is created. The pad and the selector send user changes to
// ui.reportValue, while the meter and the animation start at zero.
void buildPadXY (ControlBuildContext& c)
{
    const auto background = c.image (attr::BackgroundImage);
    const auto knob = c.requiredImage (attr::KnobImage);
    if (! knob)
        return;
    const auto idX = c.text (attr::ParameterID_X);
    const auto idY = c.text (attr::ParameterID_Y);

    auto& pad = c.place (c.ui.padsXY, std::make_unique<KelPadXY> (background, *knob, c.coordinate (attr::MarginX), c.coordinate (attr::MarginY)));
    auto& ui = c.ui;
    // The IDs are captured by value, so the callback needs nothing from c once the build is over.
    // One movement gives two reports, X before Y.
    pad.onPositionChanged = [&ui, idX, idY] (float x, float y)
    {
        ui.reportValue (idX, (double) x);
        ui.reportValue (idY, (double) y);
    };
    pad.setValue (0.5f, 0.5f);
}

void buildNeedleVuMeter (ControlBuildContext& c)
{
    const auto background = c.image (attr::BackgroundImage);
    const auto needle = c.requiredImage (attr::NeedleImage);
    if (! needle)
        return;

    auto& meter = c.place (c.ui.needleMeters, std::make_unique<NeedleVuMeter> (background, *needle, c.integer (attr::Frames)));
    meter.setValue (0.0f);
}

void buildImgSlideSelector (ControlBuildContext& c)
{
    // Not a required image: the selector is built whatever comes back here.
    const auto strip = c.image (attr::SlideImage);
    auto& selector = c.place (c.ui.slideSelectors, std::make_unique<KelImageSlideSelector> (strip, c.integer (attr::Frames)));

    auto& ui = c.ui;
    const auto id = c.v.id;
    // Turns null when the selector is deleted, so a late callback reports nothing instead of
    // calling normalisedPosition on a dead object.
    juce::Component::SafePointer<KelImageSlideSelector> self (&selector);
    selector.onFrameChanged = [&ui, id, self] (int frame)
    {
        if (self != nullptr)
            ui.reportValue (id, self->normalisedPosition (frame));
    };

    if (! c.boolean (attr::Mouse, true))
        selector.setInterceptsMouseClicks (false, false);
    if (c.boolean (attr::ShowArrows, false))
    {
        selector.showArrows = true;
        selector.arrowColour = c.colour (attr::ArrowColor);
    }
}

void buildImgAnimation (ControlBuildContext& c)
{
    const auto image = c.requiredImage (attr::AnimationImage);
    if (! image)
        return;
    auto& animation = c.place (c.ui.animations, std::make_unique<ImgAnimation> (*image, c.integer (attr::Frames)));
    animation.setValue (0.0f);
}

void buildLED (ControlBuildContext& c)
{
    const auto colour = c.colour (attr::Color);
    auto& led = c.place (c.ui.leds, std::make_unique<KelRealisticLED>());
    led.ledColour = colour;
    led.repaint();
}
} // namespace layout
