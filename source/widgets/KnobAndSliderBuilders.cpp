// Layout types ImgKnob, ImgSlider, CustomSlider and CustomKnob.

#include "LibraryWidgetBuilders.h"

#include "ui/PluginUI.h"

namespace layout
{
// Builds an image knob, or nothing when the name finds no resource. The test only asks whether a
// resource was found, so bytes that are not a picture still give a knob, with a null image.
void buildImgKnob (ControlBuildContext& c, juce::OwnedArray<ImgRotaryKnob>& imgKnobs)
{
    const auto image = requiredImage (c.text ("KnobImage"));
    if (! image)
        return;

    auto& knob = c.place (imgKnobs, std::make_unique<ImgRotaryKnob> (*image, c.integer ("Frames"),
                                                                      c.text ("Action") == "Reversed"));
    c.setUpValueRange (knob);
    c.listenTo (knob);
    knob.setEnabled (! c.boolean ("Disabled", false));
}

void buildImgSlider (ControlBuildContext& c, juce::OwnedArray<ImgVerticalSlider>& imgSliders)
{
    const auto thumb = requiredImage (c.text ("SliderImage"));
    if (! thumb)
        return;
    const auto background = c.text ("SliderBackground");

    auto& fader = c.place (imgSliders, std::make_unique<ImgVerticalSlider>());
    // The thumb goes in before setUpValueRange because the drag distance set there has to be the
    // last one applied.
    fader.setThumbImage (*thumb);
    c.setUpValueRange (fader);   // its drag sensitivity replaces the travel as drag distance
    c.listenTo (fader);

    // Unlike the thumb, a background whose name finds nothing is simply left out and the slider is
    // still built.
    if (background.isNotEmpty())
        if (auto picture = requiredImage (background))
            fader.setBackgroundImage (*picture);

    if (c.v.shadowText.isNotEmpty())
        fader.enableShadow (c.v.shadowColour, c.v.shadowRadius, { c.v.shadowOffsetX, c.v.shadowOffsetY });
}

void buildCustomSlider (ControlBuildContext& c)
{
    // The constructor takes the width and height, so only the position, id and name are set by
    // hand afterwards.
    auto& slider = c.adopt (c.ui.sliders, std::make_unique<KelCustomSlider> (c.v.w, c.v.h, c.boolean ("MobileStyle", false)));
    slider.setTopLeftPosition (c.v.x, c.v.y);
    slider.setComponentID (c.v.id);
    slider.setName (c.v.label);

    c.setUpValueRange (slider);
    c.listenTo (slider);
    // The colour is assigned straight to a member instead of going through a setter, so the
    // repaint is requested here.
    slider.colour = c.colour ("Color");
    slider.repaint();

    c.addShadow (slider);
    c.addCaptionIfLabelled (slider, c.text ("LabelPosition", "Top"));
}

void buildCustomKnob (ControlBuildContext& c)
{
    auto& knob = c.place (c.ui.sliders, std::make_unique<KelCustomKnob> (c.v.id));
    c.setUpValueRange (knob);
    c.listenTo (knob);

    // The knob is its own look-and-feel. The cast selects LookAndFeel's setColour rather than
    // Component's, and an attribute that is absent leaves the knob's existing colour in place.
    auto& lookAndFeel = static_cast<juce::LookAndFeel_V4&> (knob);
    if (auto colour = c.optionalColour ("BackgroundColor"))
        lookAndFeel.setColour (juce::Slider::backgroundColourId, *colour);
    if (auto colour = c.optionalColour ("OutlineColor"))
        lookAndFeel.setColour (juce::Slider::textBoxOutlineColourId, *colour);
    if (auto colour = c.optionalColour ("NotchColor"))
        lookAndFeel.setColour (juce::Slider::thumbColourId, *colour);

    // The false argument keeps the text box editable, so a value can also be typed in.
    if (c.boolean ("ShowTextBox", false))
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, c.v.w, 20);

    const auto innerLabel = c.text ("InnerLabel");
    if (innerLabel.isNotEmpty())
        knob.innerLabel = innerLabel;

    // The shadow outline is computed from the size the knob has at this moment, so any sizing must
    // come before this line.
    c.addShadow (knob, KelCustomKnob::getKnobShape (knob.getWidth(), knob.getHeight()));
    c.addCaptionIfLabelled (knob, c.text ("LabelPosition", "Top"), true);
}
} // namespace layout
