#pragma once

// Builder functions of the layout types, one per type, all of the one shape the
// table in LayoutTypeTable.cpp holds. See ui/LayoutBuilder.h.
//
// Each builder puts its control into the PluginUI collection of its kind (the
// toggle buttons hold RockerSwitch and SquareButton too, the sliders CustomSlider
// and CustomKnob) and builds nothing where a picture the type cannot do without is
// not embedded.

#include "ui/LayoutBuilder.h"

namespace layout
{
// JUCE's own components (StandardControls.cpp).
void buildSlider (ControlBuildContext&);
void buildComboBox (ControlBuildContext&);
void buildToggleButton (ControlBuildContext&);
void buildRadioButton (ControlBuildContext&);
void buildTextButton (ControlBuildContext&);
void buildLabel (ControlBuildContext&);
void buildTextEditor (ControlBuildContext&);
void buildGroup (ControlBuildContext&);

// Front-panel widgets (PanelWidgetBuilders.cpp).
void buildCustomComboBox (ControlBuildContext&);
void buildRockerSwitch (ControlBuildContext&);
void buildVuMeter (ControlBuildContext&);
void buildSquareButton (ControlBuildContext&);
void buildSingleImgButton (ControlBuildContext&);
void buildImgButton (ControlBuildContext&);
void buildHtmlView (ControlBuildContext&);

// Text entry (TextEntryBuilders.cpp).
void buildTextField (ControlBuildContext&);

// Knobs and sliders (KnobAndSliderBuilders.cpp).
void buildImgKnob (ControlBuildContext&);
void buildImgSlider (ControlBuildContext&);
void buildCustomSlider (ControlBuildContext&);
void buildCustomKnob (ControlBuildContext&);

// Slide menu, table list, keyboard (SlideMenuBuilder.cpp, TableListBuilder.cpp, KeyboardBuilder.cpp).
void buildSlideMenu (ControlBuildContext&);
void buildTableList (ControlBuildContext&);
void buildKeyboard (ControlBuildContext&);

// Small display widgets (DisplayWidgetBuilders.cpp).
void buildPadXY (ControlBuildContext&);
void buildNeedleVuMeter (ControlBuildContext&);
void buildImgSlideSelector (ControlBuildContext&);
void buildImgAnimation (ControlBuildContext&);
void buildLED (ControlBuildContext&);

} // namespace layout
