// Builders of the layout types made from JUCE's own components.

#include "LayoutTypeBuilders.h"

#include "ui/PluginUI.h"
#include "widgets/ChangedTextRepainter.h"

namespace layout
{
namespace
{
// Turns layout elements into JUCE's stock sliders, combo boxes, buttons, labels, text editors and
// group frames. Each builder hands its component to a PluginUI collection and configures it
// through the returned reference; those that use c.adopt set the ID and bounds themselves. Sliders
// and buttons are connected with c.listenTo, the combo box with addListener and a clickable label
// with its own mouse callback. This helper brings the 64-bit sums of buildSlider back into int
// range.
int clampToInt (juce::int64 v)
{
    return limitCoordinate (v);
}
} // namespace

void buildSlider (ControlBuildContext& c)
{
    const auto orientation = c.text (attr::Orientation);
    const auto showLabel = c.text (attr::ShowLabel);
    const int labelWidth = c.coordinate (attr::LabelWidth);
    const bool vertical = (orientation == "Vertical");

    auto& slider = c.adopt (c.ui.sliders, std::make_unique<juce::Slider>());
    // Any orientation other than "IncDec" or "Vertical", an empty one included, gives a horizontal
    // slider. IncDec does not count as vertical below, so it shares the horizontal layout with the
    // text box on the right.
    slider.setSliderStyle (orientation == "IncDec" ? juce::Slider::IncDecButtons
                           : vertical              ? juce::Slider::LinearVertical
                                                   : juce::Slider::LinearHorizontal);
    slider.setComponentID (c.v.id);
    slider.setName (c.v.label);

    c.setUpValueRange (slider);
    // Without a step there is no interval from which JUCE could work out the number of decimals,
    // and it would show a long fraction.
    if (c.v.step == 0.0)
        slider.setNumDecimalPlacesToDisplay (2);
    c.listenTo (slider);

    slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::trackColourId, juce::Colours::darkgrey);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colours::darkgrey);
    // JUCE takes no ownership here: engineLookAndFeel has to outlive the sliders that use it.
    slider.setLookAndFeel (&c.ui.engineLookAndFeel);

    // A vertical slider has its caption on top whatever ShowLabel says; for the others ShowLabel
    // is the position.
    c.addCaption (slider, vertical ? juce::String ("Top") : showLabel);

    if (! vertical)
    {
        // Takes the label's width off the left and keeps the right edge where it was: x 10, width
        // 200 and LabelWidth 60 give x 70 and width 140. The sums are done in 64 bits because
        // extreme layout values could overflow an int.
        const auto x = (juce::int64) c.v.x + labelWidth;
        const auto w = (juce::int64) c.v.w - labelWidth;
        ControlBuildContext::setBounds (slider, clampToInt (x), c.v.y, clampToInt (w), c.v.h);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, juce::jmax (0, c.v.h));
    }
    else
    {
        ControlBuildContext::setBounds (slider, c.v.x, c.v.y, c.v.w, c.v.h);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, juce::jmax (0, c.v.w), 30);
    }
}

void buildComboBox (ControlBuildContext& c)
{
    const auto labelPosition = c.text (attr::LabelPosition, "Top");

    auto& box = c.place (c.ui.comboBoxes, std::make_unique<juce::ComboBox> (juce::String()));
    // Looks for "true" anywhere in the text and in any case; a missing attribute leaves the box
    // read-only.
    box.setEditableText (c.text (attr::Editable).containsIgnoreCase ("true"));
    box.setLookAndFeel (&c.ui.engineLookAndFeel);
    box.addListener (&c.ui);

    for (auto* item : c.children ("Item"))
    {
        const auto id = readInt (item, attr::ID);
        const auto text = item->getStringAttribute (attr::Text);
        // JUCE reserves item ID 0 for "nothing selected" and ignores empty texts.
        if (id != 0 && text.isNotEmpty())
            box.addItem (text, id);
    }

    // Must follow the loop, since JUCE takes the displayed text from the item with this ID. The
    // listener is already attached, and without dontSendNotification the default would be reported
    // like a choice of the user.
    box.setSelectedId (truncateToInt (c.v.defaultValue), juce::dontSendNotification);
    c.addCaption (box, labelPosition);
}

void buildToggleButton (ControlBuildContext& c)
{
    auto& button = c.place (c.ui.toggleButtons, std::make_unique<juce::ToggleButton> (c.v.label));
    c.listenTo (button);
    c.applyStartState (button);
}

void buildRadioButton (ControlBuildContext& c)
{
    const int groupId = c.integer (attr::GroupID);
    const auto edge = c.text (attr::Edge);
    const auto offColour = c.optionalColour (attr::OffColor);
    const auto onColour = c.optionalColour (attr::OnColor);

    auto& button = c.adopt (c.ui.textButtons, std::make_unique<juce::TextButton> (c.v.label));
    // JUCE switches off the other buttons with the same group ID in the same parent when one is
    // switched on. An ID of 0 means no group.
    button.setRadioGroupId (groupId, juce::sendNotification);
    // A TextButton does not keep a state by default; without this a click would never switch it
    // on.
    button.setClickingTogglesState (true);
    button.setComponentID (c.v.id);
    button.setName (c.v.label);
    ControlBuildContext::setBounds (button, c.v.x, c.v.y, c.v.w, c.v.h);

    c.listenTo (button);
    c.applyStartState (button);

    // Edge names the end of the row where the button sits, and that side stays unconnected. "Left"
    // leaves only ConnectedOnRight, "Right" only ConnectedOnLeft, and any other text connects both
    // sides, as for a button in the middle.
    int edges = 0;
    if (! edge.startsWithIgnoreCase ("Left"))
        edges |= juce::Button::ConnectedOnLeft;
    if (! edge.startsWithIgnoreCase ("Right"))
        edges |= juce::Button::ConnectedOnRight;
    button.setConnectedEdges (edges);

    if (offColour)
    {
        button.setColour (juce::TextButton::buttonColourId, *offColour);
        // The text colour is derived from the button colour, so it stays readable whatever the
        // layout chooses.
        button.setColour (juce::TextButton::textColourOffId, offColour->contrasting (1.0f));
    }
    if (onColour)
    {
        button.setColour (juce::TextButton::buttonOnColourId, *onColour);
        button.setColour (juce::TextButton::textColourOnId, onColour->contrasting (1.0f));
    }
}

void buildTextButton (ControlBuildContext& c)
{
    const auto colour = c.colour (attr::Color);
    auto& button = c.place (c.ui.textButtons, std::make_unique<juce::TextButton> (c.v.label));
    c.listenTo (button);
    button.setColour (juce::TextButton::buttonColourId, colour);
    c.addShadow (button);
}

void buildLabel (ControlBuildContext& c)
{
    const auto colour = c.colour (attr::Color);
    const auto background = c.colour (attr::BackgroundColor);
    const auto style = c.text (attr::Style);
    const auto justify = c.text (attr::Justify);
    const bool clickable = c.boolean (attr::Mouse, false);
    const auto text = c.contentText();

    auto id = c.v.id;
    // The number is the count of labels before this one is added: with three labels present the ID
    // becomes "_unnamed_label_3". Clicks are reported under this ID too, so it must be settled
    // before the callback copies it.
    if (id.isEmpty())
        id = "_unnamed_label_" + juce::String (c.ui.labels.size());

    // Held as the base type, so that both kinds of label share the setup below.
    std::unique_ptr<juce::Label> made;
    if (clickable)
    {
        auto label = std::make_unique<PluginUI::ClickableLabel> (id, text);
        auto* ui = &c.ui;   // the engine owns the label, so it outlives the callback
        label->onMouseUp = [ui, id] (const juce::MouseEvent&) { ui->reportValue (id, 0.0); };
        made = std::move (label);
    }
    else
    {
        made = std::make_unique<juce::Label> (id, text);
        // A plain label lets clicks through to the control beneath it.
        made->setInterceptsMouseClicks (false, false);
    }

    auto& label = c.adopt (c.ui.labels, std::move (made));
    label.setComponentID (id);
    ControlBuildContext::setBounds (label, c.v.x, c.v.y, c.v.w, c.v.h);

    juce::Font font;
    if (auto face = c.typeface (attr::FontFace))
        font = juce::Font (face);
    // The 64-bit subtraction cannot overflow even for the lowest int. A height of 24 gives 20 *
    // 0.75 = 15, and small labels stop at 8 * 0.75 = 6.
    font.setHeight ((float) juce::jmax<juce::int64> ((juce::int64) c.v.h - 4, 8) * 0.75f);
    // A style text decides both properties: "Bold" also clears italic, and a text with neither
    // word clears both. An empty one leaves the font as it is.
    if (style.isNotEmpty())
    {
        font.setBold (style.containsIgnoreCase ("Bold"));
        font.setItalic (style.containsIgnoreCase ("Italic"));
    }
    label.setFont (font);

    label.setColour (juce::Label::textColourId, colour);
    label.setColour (juce::Label::backgroundColourId, background);
    // A label that fills itself spares what lies beneath it a repaint on every change
    // of its text (the timecode display changes 25 to 30 times a second).
    label.setOpaque (background.isOpaque());
    // ...and a change of its last digit repaints that digit, not the whole display.
    ChangedTextRepainter::attachTo (label);
    // Otherwise the label keeps JUCE's default, left-aligned and vertically centred.
    if (justify.containsIgnoreCase ("Centered"))
        label.setJustificationType (juce::Justification::centred);
}

void buildTextEditor (ControlBuildContext& c)
{
    const auto colour = c.colour (attr::Color, "0x00000000");
    const auto textColour = c.optionalColour (attr::TextColor);
    const bool readOnly = c.boolean (attr::ReadOnly, false);
    const bool multiline = c.boolean (attr::Multiline, true);
    const int maxLength = c.integer (attr::MaxLength);
    const auto allowed = c.text (attr::InputRestriction);
    const auto labelPosition = c.text (attr::LabelPosition, "Top");
    const auto text = c.contentText();

    auto& editor = c.adopt (c.ui.textEditors, std::make_unique<juce::TextEditor> (c.v.id));
    editor.setComponentID (c.v.id);
    ControlBuildContext::setBounds (editor, c.v.x, c.v.y, c.v.w, c.v.h);

    editor.setMultiLine (multiline, true);
    // For JUCE a length of 0 means no limit and an empty character set allows every character, so
    // a negative MaxLength also ends up as no limit.
    editor.setInputRestrictions (juce::jmax (0, maxLength), allowed);
    // Return adds a line only where the text can have several lines and be edited.
    editor.setReturnKeyStartsNewLine (multiline && ! readOnly);
    editor.setReadOnly (readOnly);
    if (! multiline)
        editor.setIndents (4, 2);

    editor.setColour (juce::TextEditor::backgroundColourId, colour);
    // Without a TextColor the text gets a colour that contrasts with the background.
    editor.setColour (juce::TextEditor::textColourId, textColour.value_or (colour.contrasting (1.0f)));

    // Font and text colour must be set before setText, because JUCE applies them to text added
    // afterwards. The font takes four fifths of the editor's height, so 25 gives 20, for
    // multi-line editors too.
    editor.setFont (juce::Font ((float) c.v.h * 0.8f, juce::Font::plain));
    // The false keeps the initial text from being announced as a change.
    editor.setText (text, false);

    c.addShadow (editor);
    c.addCaptionIfLabelled (editor, labelPosition);
}

void buildGroup (ControlBuildContext& c)
{
    // The label colour serves both parts of the frame: as it is for the title, darkened for the
    // outline.
    const auto colour = parseColour (c.v.labelColour);
    auto& group = c.adopt (c.ui.groups, std::make_unique<juce::GroupComponent> (c.v.id, c.v.label));
    group.setColour (juce::GroupComponent::textColourId, colour);
    group.setColour (juce::GroupComponent::outlineColourId, colour.darker (0.8f));
    ControlBuildContext::setBounds (group, c.v.x, c.v.y, c.v.w, c.v.h);
    group.setComponentID (c.v.id);
}
} // namespace layout
