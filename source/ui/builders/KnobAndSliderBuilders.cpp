// Layout types ImgKnob, ImgSlider, CustomSlider and CustomKnob.

#include "LayoutTypeBuilders.h"

#include "ui/PluginUI.h"
#include "widgets/KelCustomKnob.h"
#include "widgets/KelCustomSlider.h"

namespace layout
{
// Builds knobs and sliders, two drawn from images and two custom ones. Each builder puts its
// control into a PluginUI collection and calls setUpValueRange before listenTo, so the range is in
// place when listening starts. The image types return without building when the knob or thumb
// picture is missing. The custom slider and the custom knob share ui.sliders and add shadow and
// caption last, when the control has its size.
void buildImgKnob (ControlBuildContext& c)
{
    const auto image = c.requiredImage (attr::KnobImage);
    if (! image)
        return;

    auto& knob = c.place (c.ui.imgKnobs, std::make_unique<ImgRotaryKnob> (*image, c.integer (attr::Frames),
                                                                          c.text (attr::Action) == "Reversed"));
    c.setUpValueRange (knob);
    c.listenTo (knob);
    knob.setEnabled (! c.boolean (attr::Disabled, false));
}

void buildImgSlider (ControlBuildContext& c)
{
    const auto thumb = c.requiredImage (attr::SliderImage);
    if (! thumb)
        return;

    auto& fader = c.place (c.ui.imgSliders, std::make_unique<ImgVerticalSlider>());
    fader.setThumbImage (*thumb);
    c.setUpValueRange (fader);   // its drag sensitivity replaces the travel as drag distance
    c.listenTo (fader);

    // By now the fader is already placed, so a missing background only leaves it without this
    // picture.
    if (auto picture = c.requiredImage (attr::SliderBackground))
        fader.setBackgroundImage (*picture);

    // The shadow text is the switch: colour, radius and offsets have no effect here while it is
    // empty.
    if (c.v.shadowText.isNotEmpty())
        fader.enableShadow (c.v.shadowColour, c.v.shadowRadius, { c.v.shadowOffsetX, c.v.shadowOffsetY });
}

void buildCustomSlider (ControlBuildContext& c)
{
    // The size goes in through the constructor, so only the position, ID and name are set
    // afterwards.
    auto& slider = c.adopt (c.ui.sliders, std::make_unique<KelCustomSlider> (c.v.w, c.v.h, c.boolean (attr::MobileStyle, false)));
    slider.setTopLeftPosition (c.v.x, c.v.y);
    slider.setComponentID (c.v.id);
    slider.setName (c.v.label);

    c.setUpValueRange (slider);
    c.listenTo (slider);
    slider.colour = c.colour (attr::Color);
    slider.repaint();

    c.addShadow (slider);
    c.addCaptionIfLabelled (slider, c.text (attr::LabelPosition, "Top"));
}

void buildCustomKnob (ControlBuildContext& c)
{
    auto& knob = c.place (c.ui.sliders, std::make_unique<KelCustomKnob> (c.v.id));
    c.setUpValueRange (knob);
    c.listenTo (knob);

    // The knob is its own look-and-feel, and Component has a setColour too. The cast picks the one
    // of the look-and-feel.
    auto& lookAndFeel = static_cast<juce::LookAndFeel_V4&> (knob);
    if (auto colour = c.optionalColour (attr::BackgroundColor))
        lookAndFeel.setColour (juce::Slider::backgroundColourId, *colour);
    if (auto colour = c.optionalColour (attr::OutlineColor))
        lookAndFeel.setColour (juce::Slider::textBoxOutlineColourId, *colour);
    if (auto colour = c.optionalColour (attr::NotchColor))
        lookAndFeel.setColour (juce::Slider::thumbColourId, *colour);

    if (c.boolean (attr::ShowTextBox, false))
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, c.v.w, 20);

    const auto innerLabel = c.text (attr::InnerLabel);
    if (innerLabel.isNotEmpty())
        knob.innerLabel = innerLabel;

    // Needs the knob's final width and height, so it must stay after c.place.
    c.addShadow (knob, KelCustomKnob::getKnobShape (knob.getWidth(), knob.getHeight()));
    c.addCaptionIfLabelled (knob, c.text (attr::LabelPosition, "Top"), true);
}
} // namespace layout
