#pragma once

// Construction of the library widgets from layout Parameters: one builder per
// layout type, mapping the type element's attributes onto the widget's setters
// (the widgets themselves know nothing of the layout).
//
// Builders whose widgets live in a collection of their own take that collection
// as an argument, so the type table hands over the PluginUI member, e.g.
//
//     { "PadXY", M::exact, true, [] (ControlBuildContext& c) { buildPadXY (c, c.ui.padsXY); } },
//
// CustomSlider and CustomKnob go into the engine's sliders and are plain
// ControlBuilders. The value set by the owner (PluginUI::setValueById) reaches the
// widgets through their own operations, without any report:
//   imgKnobs, imgSliders   setValue ((double) value, juce::dontSendNotification)
//   needleMeters           NeedleVuMeter::setValue (value)
//   slideSelectors         KelImageSlideSelector::setValue (value)
//   animations             ImgAnimation::setValue (value)
//   leds                   KelRealisticLED::setValue (value)

#include "ui/LayoutBuilder.h"

#include "ImgAnimation.h"
#include "ImgRotaryKnob.h"
#include "ImgVerticalSlider.h"
#include "KelCustomKnob.h"
#include "KelCustomSlider.h"
#include "KelImageSlideSelector.h"
#include "KelPadXY.h"
#include "KelRealisticLED.h"
#include "KelSlideMenu.h"
#include "KelTableList.h"
#include "MidiKeyboardWithOverlays.h"
#include "NeedleVuMeter.h"
#include "TextFieldWithLabel.h"

namespace layout
{
// A picture the type cannot do without: nothing when its name finds no embedded
// resource (the builder then builds nothing); an image, possibly null when the
// bytes are not a picture, otherwise.
std::optional<juce::Image> requiredImage (const juce::String& fileName);
// A picture the type can do without: a null image when its name finds nothing.
juce::Image optionalImage (const juce::String& fileName);

// Text entry (TextFieldWithLabel.cpp's sibling TextEntryBuilders.cpp).
void buildTextField (ControlBuildContext&, juce::OwnedArray<TextFieldWithLabel>& textFields);

// Knobs and sliders (KnobAndSliderBuilders.cpp).
void buildImgKnob (ControlBuildContext&, juce::OwnedArray<ImgRotaryKnob>& imgKnobs);
void buildImgSlider (ControlBuildContext&, juce::OwnedArray<ImgVerticalSlider>& imgSliders);
void buildCustomSlider (ControlBuildContext&);
void buildCustomKnob (ControlBuildContext&);

// Slide menu, table list, keyboard (SlideMenuBuilder.cpp, TableListBuilder.cpp, KeyboardBuilder.cpp).
void buildSlideMenu (ControlBuildContext&, juce::OwnedArray<KelSlideMenu>& slideMenus);
void buildTableList (ControlBuildContext&, juce::OwnedArray<KelTableList>& tableLists);
void buildKeyboard (ControlBuildContext&, juce::OwnedArray<MidiKeyboardWithOverlays>& keyboards);

// Small display widgets (DisplayWidgetBuilders.cpp).
void buildPadXY (ControlBuildContext&, juce::OwnedArray<KelPadXY>& padsXY);
void buildNeedleVuMeter (ControlBuildContext&, juce::OwnedArray<NeedleVuMeter>& needleMeters);
void buildImgSlideSelector (ControlBuildContext&, juce::OwnedArray<KelImageSlideSelector>& slideSelectors);
void buildImgAnimation (ControlBuildContext&, juce::OwnedArray<ImgAnimation>& animations);
void buildLED (ControlBuildContext&, juce::OwnedArray<KelRealisticLED>& leds);
} // namespace layout
