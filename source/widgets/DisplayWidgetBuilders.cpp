// Layout types PadXY, NeedleVuMeter, ImgSlideSelector, ImgAnimation and LED.

#include "LibraryWidgetBuilders.h"

#include "ui/EmbeddedResources.h"
#include "ui/PluginUI.h"

namespace layout
{
// The size stays 0 unless find reports one, and a size of 0 becomes an empty optional, which lets
// a builder stop before it places a widget that cannot do without its picture.
std::optional<juce::Image> requiredImage (const juce::String& fileName)
{
    int size = 0;
    resources::find (fileName, size);
    if (size == 0)
        return std::nullopt;
    return resources::image (fileName);
}

juce::Image optionalImage (const juce::String& fileName)
{
    return resources::image (fileName);
}

// Without a knob picture the function returns before place, so padsXY gets no entry; the
// background is not checked.
void buildPadXY (ControlBuildContext& c, juce::OwnedArray<KelPadXY>& padsXY)
{
    const auto background = optionalImage (c.text ("BackgroundImage"));
    const auto knob = requiredImage (c.text ("KnobImage"));
    if (! knob)
        return;
    const auto idX = c.text ("ParameterID_X");
    const auto idY = c.text ("ParameterID_Y");

    auto& pad = c.place (padsXY, std::make_unique<KelPadXY> (background, *knob, c.coordinate ("MarginX"), c.coordinate ("MarginY")));
    auto& ui = c.ui;
    // The callback runs after this function has returned, so the two ids are copied. The UI is
    // held by reference and must still exist whenever the pad reports a move.
    pad.onPositionChanged = [&ui, idX, idY] (float x, float y)
    {
        ui.reportValue (idX, (double) x);
        ui.reportValue (idY, (double) y);
    };
    pad.setValue (0.5f, 0.5f);
}

// A missing needle picture leaves the meter out altogether.
void buildNeedleVuMeter (ControlBuildContext& c, juce::OwnedArray<NeedleVuMeter>& needleMeters)
{
    const auto background = optionalImage (c.text ("BackgroundImage"));
    const auto needle = requiredImage (c.text ("NeedleImage"));
    if (! needle)
        return;

    auto& meter = c.place (needleMeters, std::make_unique<NeedleVuMeter> (background, *needle, c.integer ("Frames")));
    meter.setValue (0.0f);
}

void buildImgSlideSelector (ControlBuildContext& c, juce::OwnedArray<KelImageSlideSelector>& slideSelectors)
{
    const auto strip = optionalImage (c.text ("SlideImage"));
    auto& selector = c.place (slideSelectors, std::make_unique<KelImageSlideSelector> (strip, c.integer ("Frames")));

    auto& ui = c.ui;
    const auto id = c.v.id;
    // The callback needs the selector to convert the frame into a position; the SafePointer
    // becomes null once the selector is deleted, and then nothing is reported.
    juce::Component::SafePointer<KelImageSlideSelector> self (&selector);
    selector.onFrameChanged = [&ui, id, self] (int frame)
    {
        if (self != nullptr)
            ui.reportValue (id, self->normalisedPosition (frame));
    };

    // With both flags false, clicks pass through the selector and its children to whatever lies
    // beneath. A layout that does not set Mouse keeps them.
    if (! c.boolean ("Mouse", true))
        selector.setInterceptsMouseClicks (false, false);
    if (c.boolean ("ShowArrows", false))
    {
        selector.showArrows = true;
        selector.arrowColour = c.colour ("ArrowColor");
    }
}

void buildImgAnimation (ControlBuildContext& c, juce::OwnedArray<ImgAnimation>& animations)
{
    const auto image = requiredImage (c.text ("AnimationImage"));
    if (! image)
        return;
    auto& animation = c.place (animations, std::make_unique<ImgAnimation> (*image, c.integer ("Frames")));
    // A value of 0 selects frame 0 whatever the frame count.
    animation.setValue (0.0f);
}

void buildLED (ControlBuildContext& c, juce::OwnedArray<KelRealisticLED>& leds)
{
    const auto colour = c.colour ("Color");
    auto& led = c.place (leds, std::make_unique<KelRealisticLED>());
    // The colour is assigned straight to a member, so the repaint is requested by hand.
    led.ledColour = colour;
    led.repaint();
}
} // namespace layout
