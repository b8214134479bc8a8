#pragma once

// Construction of the front-panel widgets from layout Parameters.
//
// Each buildXxxInto function builds one layout type the way LayoutBuilder.h
// describes (placement, value set-up, caption, drop shadow, start state) and puts
// the widget into the engine collection it is given; it returns the widget, or null
// where the type builds nothing (a required image that is not embedded). The
// widgets themselves know nothing of the layout.
//
// RockerSwitch and SquareButton go into the engine's toggleButtons, so their
// builders have the table's builder signature already. The other types need their
// own engine collection (customComboBoxes, vuMeters, htmlViews, singleImgButtons,
// imgToggleButtons); their table builder is a one-line call of the Into function
// with that collection, and setValueById passes posted values on with postValue.

#include "ui/LayoutBuilder.h"

#include "ImgToggleButton.h"
#include "KelCustomComboBox.h"
#include "KelHtmlTextEdit.h"
#include "KelRockerSwitch.h"
#include "KelSquareButton2.h"
#include "KelVuMeter2.h"
#include "SingleFrameImgButton.h"

namespace layout
{
KelCustomComboBox& buildCustomComboBoxInto (ControlBuildContext&, juce::OwnedArray<KelCustomComboBox>&);
KelRockerSwitch& buildRockerSwitchInto (ControlBuildContext&, juce::OwnedArray<juce::ToggleButton>&);
KelVuMeter2& buildVuMeterInto (ControlBuildContext&, juce::OwnedArray<KelVuMeter2>&);
KelSquareButton2& buildSquareButtonInto (ControlBuildContext&, juce::OwnedArray<juce::ToggleButton>&);
SingleFrameImgButton* buildSingleImgButtonInto (ControlBuildContext&, juce::OwnedArray<SingleFrameImgButton>&);
ImgToggleButton* buildImgButtonInto (ControlBuildContext&, juce::OwnedArray<ImgToggleButton>&);
KelHtmlTextEdit& buildHtmlViewInto (ControlBuildContext&, juce::OwnedArray<KelHtmlTextEdit>&);

// Table builders for the types that live in toggleButtons.
void buildRockerSwitch (ControlBuildContext&);
void buildSquareButton (ControlBuildContext&);

// A value posted to a control through the engine (setValueById).
void postValue (KelCustomComboBox&, float value);   // selects the item id, value truncated
void postValue (KelVuMeter2&, float value);         // level rule, repaint
} // namespace layout
