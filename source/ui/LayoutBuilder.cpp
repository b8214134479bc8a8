// The build context the builders get, and the reading of a Parameter's common part.

#include "LayoutBuilder.h"

#include "EmbeddedResources.h"
#include "LayoutValues.h"
#include "PluginUI.h"

namespace layout
{
//==============================================================================
ControlBuildContext::ControlBuildContext (PluginUI& u, juce::Component& p, const juce::XmlElement& param,
                                          const juce::XmlElement* type, ParameterValues& values)
    : ui (u), page (p), parameter (param), typeElement (type), v (values)
{
}

// These readers look at the type element, not at the Parameter around it. An attribute written on
// the Parameter is not found here; the common ones are already in v. typeElement may be null and
// is passed on as it is.
juce::String ControlBuildContext::text (Attribute name, const juce::String& fallback) const { return readText (typeElement, name, fallback); }
int ControlBuildContext::integer (Attribute name, int fallback) const { return readInt (typeElement, name, fallback); }
int ControlBuildContext::coordinate (Attribute name, int fallback) const { return readCoordinate (typeElement, name, fallback); }
double ControlBuildContext::number (Attribute name, double fallback) const { return readNumber (typeElement, name, fallback); }
bool ControlBuildContext::boolean (Attribute name, bool fallback) const { return readBool (typeElement, name, fallback); }
juce::Colour ControlBuildContext::colour (Attribute name, const juce::String& fallbackText) const { return readColour (typeElement, name, fallbackText); }
std::optional<juce::Colour> ControlBuildContext::optionalColour (Attribute name) const { return readOptionalColour (typeElement, name); }

// An absent attribute gives an empty file name, which find answers without a lookup, so the result
// is an invalid image.
juce::Image ControlBuildContext::image (Attribute name) const { return resources::image (text (name)); }

const char* ControlBuildContext::findFile (const juce::String& fileName, int& size)
{
    return resources::find (fileName, size);
}

// Separates a missing file from a bad picture, which image cannot do because both give an invalid
// image.
std::optional<juce::Image> ControlBuildContext::requiredImage (Attribute name) const
{
    const auto fileName = text (name);
    int size = 0;
    resources::find (fileName, size);
    // Only the size is tested, so an embedded file of zero bytes counts as missing too.
    if (size == 0)
        return std::nullopt;
    return resources::image (fileName);
}

juce::Typeface::Ptr ControlBuildContext::typeface (Attribute name) const { return resources::typeface (text (name)); }
juce::String ControlBuildContext::resourceText (Attribute name) const { return resources::text (text (name)); }

// Looks at direct children only. The pointers belong to the XML document and are valid only as
// long as it is.
juce::Array<const juce::XmlElement*> ControlBuildContext::children (const juce::String& tag) const
{
    juce::Array<const juce::XmlElement*> result;
    if (typeElement != nullptr)
        for (auto* child : typeElement->getChildIterator())
            if (child->getTagName() == tag)
                result.add (child);
    return result;
}

juce::String ControlBuildContext::contentText() const
{
    // getAllSubText also gathers text from nested elements, the type element included. Tabs inside
    // the text are deleted, not turned into spaces, so "A", tab, "B" becomes "AB"; inner line
    // breaks stay.
    return parameter.getAllSubText().trim().removeCharacters ("\t");
}

void ControlBuildContext::addToPage (juce::Component& c)
{
    c.setVisible (true);
    // The page does not take ownership; the collection the control was added to keeps it.
    page.addAndMakeVisible (c);
}

void ControlBuildContext::setBounds (juce::Component& c, int x, int y, int w, int h)
{
    c.setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
}

void ControlBuildContext::setUpValueRange (juce::Slider& s)
{
    s.setDoubleClickReturnValue (true, v.defaultValue);
    // The range has to come before the value, because a slider limits its value to the current
    // range. With Min 20, Max 100 and Default 50, setting the value first would cut it to 10, the
    // top of a new slider's range, and setRange would then lift it to 20.
    s.setRange (v.min, v.max, v.step);
    s.setValue (v.defaultValue, juce::dontSendNotification);
    // The drag distance in pixels that covers the whole range: the longer side, but at least 128.
    // A 40 by 60 knob uses 128, a 300 by 20 slider 300.
    s.setMouseDragSensitivity (juce::jmax (128, v.w, v.h));
}

void ControlBuildContext::listenTo (juce::Slider& s) { s.addListener (&ui); }
void ControlBuildContext::listenTo (juce::Button& b) { b.addListener (&ui); }

// Builds the label completely before attaching it, since an attached label takes its size from its
// font and text at that moment and later follows the control when it moves.
juce::Label& ControlBuildContext::addCaption (juce::Component& control, const juce::String& positionText, bool centred)
{
    auto caption = std::make_unique<juce::Label> (juce::String(), v.label);
    caption->setComponentID ("label_for_" + v.id);
    caption->setColour (juce::Label::textColourId, parseColour (v.labelColour));
    caption->setFont (juce::Font ((float) juce::jlimit (0.1, 10000.0, parseNumber (v.labelSize)), juce::Font::plain));
    if (centred)
        caption->setJustificationType (juce::Justification::centred);

    // release leaves caption null, so the reference is taken first.
    auto& label = *caption;
    ui.labels.add (caption.release());
    addToPage (label);
    // The second argument means left of the control. The comparison is exact, so "top" or an empty
    // text also puts the caption on the left.
    label.attachToComponent (&control, positionText != "Top");
    return label;
}

void ControlBuildContext::addCaptionIfLabelled (juce::Component& control, const juce::String& positionText, bool centred)
{
    if (v.label.isNotEmpty())
        addCaption (control, positionText, centred);
}

void ControlBuildContext::addShadow (juce::Component& control, const juce::Path& shape)
{
    // The text decides, not the parsed numbers. It stays empty for types whose row does not read
    // the value attributes, so those get no shadow.
    if (v.shadowText.isEmpty())
        return;
    ui.shadows.add (new KelDropShadower (control, v.shadowColour, v.shadowRadius,
                                         { v.shadowOffsetX, v.shadowOffsetY }, shape));
}

void ControlBuildContext::applyStartState (juce::Button& b)
{
    // No notification is sent, so setting the start state does not reach listeners as a click.
    b.setToggleState (v.defaultValue > 0, juce::dontSendNotification);
}

//==============================================================================
const juce::XmlElement* firstChild (const juce::XmlElement& parent, const juce::String& tag, bool ignoreCase)
{
    for (auto* child : parent.getChildIterator())
        if (ignoreCase ? child->getTagName().equalsIgnoreCase (tag) : child->getTagName() == tag)
            return child;
    return nullptr;
}

// Fills the values in two stages, because the table row found from Type decides whether the value
// attributes are read and how the type element is searched for.
ParameterReading readParameter (const juce::XmlElement& parameter)
{
    ParameterReading reading;
    auto& v = reading.values;
    v.id = parameter.getStringAttribute (attr::ID);
    v.label = parameter.getStringAttribute (attr::Label);
    v.labelColour = readText (&parameter, attr::LabelColor, "0xFFFFFFFF");
    v.labelSize = readText (&parameter, attr::LabelSize, "15");
    v.type = parameter.getStringAttribute (attr::Type);
    v.x = readCoordinate (&parameter, attr::PosX);
    v.y = readCoordinate (&parameter, attr::PosY);
    v.w = readCoordinate (&parameter, attr::Width);
    v.h = readCoordinate (&parameter, attr::Height);

    reading.type = findLayoutType (v.type);
    // For an unknown Type the common attributes are filled in, while the numbers stay 0 and
    // typeElement stays null. Callers must test type before using the row.
    if (reading.type == nullptr)
        return reading;

    if (reading.type->readsValueAttributes)
    {
        v.min = readNumber (&parameter, attr::Min);
        v.max = readNumber (&parameter, attr::Max);
        v.step = readNumber (&parameter, attr::Step);
        v.defaultValue = readNumber (&parameter, attr::Default);

        v.shadowText = parameter.getStringAttribute (attr::Shadow);
        if (v.shadowText.isNotEmpty())
        {
            auto tokens = splitAtCommas (v.shadowText);
            // Padding makes the four fixed indexes below valid for a short text: "0x80000000,4"
            // gets two empty offsets. Fields after the fourth are ignored.
            while (tokens.size() < 4)
                tokens.add ({});
            v.shadowColour = parseColour (tokens[0]);
            v.shadowRadius = parseInteger (tokens[1]);
            v.shadowOffsetX = parseInteger (tokens[2]);
            v.shadowOffsetY = parseInteger (tokens[3]);
        }
    }

    // The result may still be null when the Parameter has no matching child; the context's readers
    // then give their fallbacks.
    if (reading.type->element != TypeElementMatch::none)
        reading.typeElement = firstChild (parameter, v.type, reading.type->element == TypeElementMatch::anyCase);
    return reading;
}
}   // namespace layout
