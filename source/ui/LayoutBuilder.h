#pragma once

// How a layout Parameter becomes a control.
//
// The builder core (PluginUIBuilder.cpp) reads the document and the panels, and
// readParameter (LayoutBuilder.cpp, with the context) each Parameter's common attributes; checks its Restriction, finds the row for its
// Type in the layout type table and hands a ControlBuildContext to that row's
// builder function. Builders read their type element through the context's typed
// readers and use its shared procedures (placement, value set-up, caption label,
// drop shadow, start state); they never parse attribute text themselves.
//
// Builders have one shape, void buildX (ControlBuildContext&), and get everything
// through the context: the common values (c.v), the type element's attributes, the
// embedded pictures, fonts and texts those attributes name, and the PluginUI
// collection the control goes into (c.ui). The widget classes know nothing of the
// layout; builders map attributes onto their setters.
//
// Adding a layout type, e.g. RockerSwitch:
//   1. The widget: one header and one source in source/widgets/ (KelRockerSwitch.h,
//      KelRockerSwitch.cpp), listed in source/widgets' cmake file.
//   2. Its collection in PluginUI.h (declaration order is destruction order), or an
//      existing one of a base class (a rocker switch goes into toggleButtons); when
//      the owner posts values to it, a branch in PluginUI::setValueById.
//   3. The builder in source/ui/builders/ (PanelWidgetBuilders.cpp holds this one),
//      a source listed in source/ui/sources.cmake:
//
//        void buildRockerSwitch (ControlBuildContext& c)
//        {
//            const auto onLabel = c.text (attr::OnLabel, "ON");
//            const auto offLabel = c.text (attr::OffLabel, "OFF");
//            const auto labelPosition = c.text (attr::LabelPosition, "Top");
//            const auto background = c.colour (attr::BackgroundColor, "0x00000000");
//            const auto switchColour = c.colour (attr::SwitchColor, "0xFFA0A0A0");
//            const auto textColour = c.colour (attr::TextColor, "0xFF000000");
//            const auto style = c.text (attr::Style, "Normal");
//            const bool fullSize = c.boolean (attr::FullSize, false);
//
//            auto& sw = c.place (c.ui.toggleButtons, std::make_unique<KelRockerSwitch> (c.v.label));
//            c.listenTo (sw);
//            c.applyStartState (sw);
//
//            sw.offLabel = offLabel;
//            sw.onLabel = onLabel;
//            sw.setColours (background, switchColour, textColour);
//            sw.setCornerRadius (style == "Oval" ? 15.0f : style == "Rounded" ? 7.0f : 0.0f);
//            sw.setFullSize (fullSize);
//
//            c.addShadow (sw, sw.getShape());
//            c.addCaptionIfLabelled (sw, labelPosition);
//        }
//
//      A type that cannot do without a picture asks for it with c.requiredImage and
//      returns before placing anything when there is none.
//   4. Its declaration in builders/LayoutTypeBuilders.h, and any attribute name the
//      format has not used before in LayoutAttributes.h.
//   5. Its row in builders/LayoutTypeTable.cpp, in the order of comparison:
//
//        { "RockerSwitch", M::exact, true, buildRockerSwitch },
//
//      (Type name, how its type element is found, whether Min, Max, Step, Default and
//      Shadow are read, builder). The table lists every type name the format knows;
//      a row with a null builder builds nothing.
//   6. Tests: the builder's cases in tests/ui_builders/ (PanelBuildersTest.cpp or
//      LibraryBuildersTest.cpp, on the LayoutBuilders fixture, which builds a
//      Parameter through readParameter as the builder core does) and a Parameter of
//      the type in tests/library_widgets/all-types.xml.

#include "LayoutAttributes.h"
#include "LayoutValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class PluginUI;

namespace layout
{
// The common attributes of one Parameter, read before its builder runs.
struct ParameterValues
{
    juce::String id, label, labelColour { "0xFFFFFFFF" }, labelSize { "15" }, type;
    int x = 0, y = 0, w = 0, h = 0;
    double min = 0, max = 0, step = 0, defaultValue = 0;
    juce::String shadowText;
    juce::Colour shadowColour;
    int shadowRadius = 0, shadowOffsetX = 0, shadowOffsetY = 0;
};

class ControlBuildContext
{
public:
    ControlBuildContext (PluginUI& ui, juce::Component& page, const juce::XmlElement& parameter,
                         const juce::XmlElement* typeElement, ParameterValues& values);

    PluginUI& ui;
    juce::Component& page;
    const juce::XmlElement& parameter;
    const juce::XmlElement* typeElement;   // null when the Parameter has none
    ParameterValues& v;

    // Typed readers for the type element's attributes (absent element: all defaults),
    // by the names declared in LayoutAttributes.h.
    juce::String text (Attribute name, const juce::String& fallback = {}) const;
    int integer (Attribute name, int fallback = 0) const;
    // integer limited to +-maxCoordinate, for sizes and margins in pixels.
    int coordinate (Attribute name, int fallback = 0) const;
    double number (Attribute name, double fallback = 0.0) const;
    bool boolean (Attribute name, bool fallback) const;
    juce::Colour colour (Attribute name, const juce::String& fallbackText = {}) const;
    std::optional<juce::Colour> optionalColour (Attribute name) const;
    // File attributes: the embedded resource the attribute names. An empty or unknown
    // name gives an invalid image, a null typeface or an empty text.
    juce::Image image (Attribute name) const;
    // A picture the type cannot do without: nothing when the attribute names no
    // embedded file (the builder then builds nothing); otherwise the image, which is
    // invalid when the bytes are not a picture.
    std::optional<juce::Image> requiredImage (Attribute name) const;
    // The lookup of embedded files by name, for widgets that find pictures themselves
    // (the HTML view's <img>): their bytes, or null with size 0.
    static const char* findFile (const juce::String& fileName, int& size);
    juce::Typeface::Ptr typeface (Attribute name) const;
    juce::String resourceText (Attribute name) const;
    // The type element's children with this exact tag, in document order.
    juce::Array<const juce::XmlElement*> children (const juce::String& tag) const;

    // The Parameter's text content, trimmed, tab characters removed.
    juce::String contentText() const;

    // Placement: append to the collection, make visible, add to the page, set the
    // component ID and name, then the bounds (x, y, w, h).
    template <typename T, typename Base>
    T& place (juce::OwnedArray<Base>& collection, std::unique_ptr<T> control)
    {
        auto& c = *control;
        collection.add (control.release());
        addToPage (c);
        c.setComponentID (v.id);
        c.setName (v.label);
        setBounds (c, v.x, v.y, v.w, v.h);
        return c;
    }

    // Appends, shows and adds to the page only (for types that set ID and bounds later).
    template <typename T, typename Base>
    T& adopt (juce::OwnedArray<Base>& collection, std::unique_ptr<T> control)
    {
        auto& c = *control;
        collection.add (control.release());
        addToPage (c);
        return c;
    }

    void addToPage (juce::Component&);
    // Bounds with negative sizes taken as 0.
    static void setBounds (juce::Component&, int x, int y, int w, int h);

    // Value set-up steps: double-click reset, range, value, drag sensitivity ...
    void setUpValueRange (juce::Slider&);
    // ... and the engine as listener, which is the last step.
    void listenTo (juce::Slider&);
    void listenTo (juce::Button&);

    // Caption label attached to control: above it when positionText is "Top", else to its left.
    juce::Label& addCaption (juce::Component& control, const juce::String& positionText, bool centred = false);
    // The same, only when the Parameter's Label is not empty.
    void addCaptionIfLabelled (juce::Component& control, const juce::String& positionText, bool centred = false);

    // Drop shadow from the Parameter's Shadow attribute, when it is not empty.
    void addShadow (juce::Component& control, const juce::Path& shape = {});

    // Start state of buttons and switches: on when Default > 0.
    void applyStartState (juce::Button&);
};

using ControlBuilder = void (*) (ControlBuildContext&);

// How the type element of a type is found among the Parameter's children.
enum class TypeElementMatch
{
    none,       // the type reads no type element
    exact,      // first child whose tag equals the type name
    anyCase     // the same, letter case ignored
};

struct LayoutType
{
    const char* name;            // the Type attribute value, matched exactly
    TypeElementMatch element;
    bool readsValueAttributes;   // Min, Max, Step, Default and Shadow are read
    ControlBuilder build;        // null builds nothing
};

// The table of every type the layout format knows, in the builder's order of comparison.
const std::vector<LayoutType>& layoutTypes();

// The row for a Type value, or null when the name is not in the table.
const LayoutType* findLayoutType (const juce::String& typeName);

// Everything the builder core reads from a Parameter before its builder runs.
struct ParameterReading
{
    // ID, Label, LabelColor, LabelSize, Type and the bounds (as coordinates) always;
    // Min, Max, Step, Default and Shadow when the type's row reads them.
    ParameterValues values;
    const LayoutType* type = nullptr;                // null: a Type the table does not know
    const juce::XmlElement* typeElement = nullptr;   // the first child the row's match finds
};

ParameterReading readParameter (const juce::XmlElement& parameter);

// The first child with this tag, matched exactly or with letter case ignored
// (juce::XmlElement::getChildByName always ignores it); null when there is none.
const juce::XmlElement* firstChild (const juce::XmlElement& parent, const juce::String& tag, bool ignoreCase);
} // namespace layout
