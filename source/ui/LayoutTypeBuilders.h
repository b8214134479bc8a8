#pragma once

// Builder functions of the layout types, one per type; the table in
// LayoutTypeTable.cpp refers to them. See LayoutBuilder.h.

#include "LayoutBuilder.h"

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
} // namespace layout
