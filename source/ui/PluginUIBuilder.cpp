// ParseXmlUI: document, panels, settings page and the common part of every
// Parameter. The per-type construction lives with the builders of the type table.

#include "PluginUI.h"

#include "EmbeddedResources.h"
#include "LayoutBuilder.h"
#include "LayoutValues.h"

#include "xml/XmlGuard.h"

namespace layout
{
//==============================================================================
ControlBuildContext::ControlBuildContext (PluginUI& u, juce::Component& p, const juce::XmlElement& param,
                                          const juce::XmlElement* type, ParameterValues& values)
    : ui (u), page (p), parameter (param), typeElement (type), v (values)
{
}

juce::String ControlBuildContext::text (const juce::String& name, const juce::String& fallback) const { return readText (typeElement, name, fallback); }
int ControlBuildContext::integer (const juce::String& name, int fallback) const { return readInt (typeElement, name, fallback); }
int ControlBuildContext::coordinate (const juce::String& name, int fallback) const { return readCoordinate (typeElement, name, fallback); }
double ControlBuildContext::number (const juce::String& name, double fallback) const { return readNumber (typeElement, name, fallback); }
bool ControlBuildContext::boolean (const juce::String& name, bool fallback) const { return readBool (typeElement, name, fallback); }
juce::Colour ControlBuildContext::colour (const juce::String& name, const juce::String& fallbackText) const { return readColour (typeElement, name, fallbackText); }
std::optional<juce::Colour> ControlBuildContext::optionalColour (const juce::String& name) const { return readOptionalColour (typeElement, name); }

juce::Image ControlBuildContext::image (const juce::String& name) const { return resources::image (text (name)); }

const char* ControlBuildContext::findFile (const juce::String& fileName, int& size)
{
    return resources::find (fileName, size);
}

std::optional<juce::Image> ControlBuildContext::requiredImage (const juce::String& name) const
{
    const auto fileName = text (name);
    int size = 0;
    resources::find (fileName, size);
    if (size == 0)
        return std::nullopt;
    return resources::image (fileName);
}

juce::Typeface::Ptr ControlBuildContext::typeface (const juce::String& name) const { return resources::typeface (text (name)); }
juce::String ControlBuildContext::resourceText (const juce::String& name) const { return resources::text (text (name)); }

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
    return parameter.getAllSubText().trim().removeCharacters ("\t");
}

void ControlBuildContext::addToPage (juce::Component& c)
{
    c.setVisible (true);
    page.addAndMakeVisible (c);
}

void ControlBuildContext::setBounds (juce::Component& c, int x, int y, int w, int h)
{
    c.setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
}

void ControlBuildContext::setUpValueRange (juce::Slider& s)
{
    s.setDoubleClickReturnValue (true, v.defaultValue);
    s.setRange (v.min, v.max, v.step);
    s.setValue (v.defaultValue, juce::dontSendNotification);
    s.setMouseDragSensitivity (juce::jmax (128, v.w, v.h));
}

void ControlBuildContext::listenTo (juce::Slider& s) { s.addListener (&ui); }
void ControlBuildContext::listenTo (juce::Button& b) { b.addListener (&ui); }

juce::Label& ControlBuildContext::addCaption (juce::Component& control, const juce::String& positionText, bool centred)
{
    auto caption = std::make_unique<juce::Label> (juce::String(), v.label);
    caption->setComponentID ("label_for_" + v.id);
    caption->setColour (juce::Label::textColourId, parseColour (v.labelColour));
    caption->setFont (juce::Font ((float) juce::jlimit (0.1, 10000.0, parseNumber (v.labelSize)), juce::Font::plain));
    if (centred)
        caption->setJustificationType (juce::Justification::centred);

    auto& label = *caption;
    ui.labels.add (caption.release());
    addToPage (label);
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
    if (v.shadowText.isEmpty())
        return;
    ui.shadows.add (new KelDropShadower (control, v.shadowColour, v.shadowRadius,
                                         { v.shadowOffsetX, v.shadowOffsetY }, shape));
}

void ControlBuildContext::applyStartState (juce::Button& b)
{
    b.setToggleState (v.defaultValue > 0, juce::dontSendNotification);
}
} // namespace layout

//==============================================================================
namespace
{
// juce::XmlElement::hasTagName ignores letter case; the layout format matches most
// tags exactly, so every tag test goes through these two.
bool tagIs (const juce::XmlElement& element, const juce::String& tag, bool ignoreCase = false)
{
    return ignoreCase ? element.getTagName().equalsIgnoreCase (tag) : element.getTagName() == tag;
}

const juce::XmlElement* firstChild (const juce::XmlElement& parent, const juce::String& tag, bool ignoreCase)
{
    for (auto* child : parent.getChildIterator())
        if (tagIs (*child, tag, ignoreCase))
            return child;
    return nullptr;
}
} // namespace

layout::ParameterReading layout::readParameter (const juce::XmlElement& parameter)
{
    ParameterReading reading;
    auto& v = reading.values;
    v.id = parameter.getStringAttribute ("ID");
    v.label = parameter.getStringAttribute ("Label");
    v.labelColour = readText (&parameter, "LabelColor", "0xFFFFFFFF");
    v.labelSize = readText (&parameter, "LabelSize", "15");
    v.type = parameter.getStringAttribute ("Type");
    v.x = readCoordinate (&parameter, "PosX");
    v.y = readCoordinate (&parameter, "PosY");
    v.w = readCoordinate (&parameter, "Width");
    v.h = readCoordinate (&parameter, "Height");

    reading.type = findLayoutType (v.type);
    if (reading.type == nullptr)
        return reading;

    if (reading.type->readsValueAttributes)
    {
        v.min = readNumber (&parameter, "Min");
        v.max = readNumber (&parameter, "Max");
        v.step = readNumber (&parameter, "Step");
        v.defaultValue = readNumber (&parameter, "Default");

        v.shadowText = parameter.getStringAttribute ("Shadow");
        if (v.shadowText.isNotEmpty())
        {
            auto tokens = splitAtCommas (v.shadowText);
            while (tokens.size() < 4)
                tokens.add ({});
            v.shadowColour = parseColour (tokens[0]);
            v.shadowRadius = parseInteger (tokens[1]);
            v.shadowOffsetX = parseInteger (tokens[2]);
            v.shadowOffsetY = parseInteger (tokens[3]);
        }
    }

    if (reading.type->element != TypeElementMatch::none)
        reading.typeElement = firstChild (parameter, v.type, reading.type->element == TypeElementMatch::anyCase);
    return reading;
}

namespace
{
struct BuildState
{
    int contentWidth = 0, contentHeight = 0;
};

void buildSettingsContent (PluginUI& ui, juce::Component& page, const juce::XmlElement& panel, const BuildState& state)
{
    if (ui.settingsComponent != nullptr || ! ui.createSettingsComponent)
        return;

    PluginUI::SettingsPageRequest request;
    request.width = juce::jmax (0, state.contentWidth);
    request.height = 690;
    request.backgroundColour = layout::readColour (&panel, "Color");
    request.contentColour = layout::readOptionalColour (&panel, "ContentColor");

    ui.settingsComponent = ui.createSettingsComponent (request);
    if (ui.settingsComponent == nullptr)
        return;

    ui.settingsComponent->setBounds (0, 0, request.width, request.height);
    ui.settingsViewport.setBounds (10, 10, juce::jmax (0, state.contentWidth), juce::jmax (0, state.contentHeight));
    ui.settingsViewport.setViewedComponent (ui.settingsComponent.get(), false);
    ui.settingsViewport.setScrollBarsShown (false, false, true, false);
    ui.settingsViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    page.addAndMakeVisible (ui.settingsViewport);

    if (layout::readBool (&panel, "WithCloseButton", false))
    {
        auto* close = ui.textButtons.add (new juce::TextButton ("CLOSE"));
        page.addAndMakeVisible (*close);
        close->setComponentID ("btn_CloseAudioMidiSettingsPanel");
        close->setName ("CLOSE");
        close->setBounds (10, 10, 80, 30);
        close->addListener (&ui);
        close->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    }
}

void buildParameter (PluginUI& ui, juce::Component& page, const juce::XmlElement& parameter, const juce::String& environment)
{
    if (auto* restriction = firstChild (parameter, "Restriction", true))
        if (! layout::restrictionAllows (restriction->getStringAttribute ("ShowIf"),
                                         restriction->getStringAttribute ("HideIf"), environment))
            return;

    auto reading = layout::readParameter (parameter);
    if (reading.type == nullptr || reading.type->build == nullptr)
        return;

    layout::ControlBuildContext context (ui, page, parameter, reading.typeElement, reading.values);
    reading.type->build (context);
}

bool buildPanel (PluginUI& ui, const juce::XmlElement& panel, const BuildState& state)
{
    const auto special = panel.getStringAttribute ("SpecialFunction");
    const bool isSettings = (special == "AudioMidiSettings");
    if (isSettings && ! ui.runsInStandaloneApp)
        return false;

    const auto id = panel.getStringAttribute ("ID");
    const auto name = panel.getStringAttribute ("Name");
    const auto colour = layout::readColour (&panel, "Color");
    const auto background = panel.getStringAttribute ("Background");

    auto* page = ui.panels.add (new juce::Component (id));
    page->setDescription ("Panel: " + name);
    ui.tabs->addTab (name, colour, page, true, -1);

    if (background.isNotEmpty())
    {
        int size = 0;
        if (resources::find (background, size) != nullptr)
        {
            auto image = resources::image (background);
            auto* picture = ui.backgrounds.add (new juce::ImageComponent (juce::String()));
            picture->setBounds (0, 0, image.getWidth(), image.getHeight());
            picture->setImage (image);
            picture->setVisible (true);
            page->addAndMakeVisible (*picture);
        }
    }

    if (isSettings)
        buildSettingsContent (ui, *page, panel, state);

    const auto environment = ui.restrictionEnvironment();
    for (auto* child : panel.getChildIterator())
        if (tagIs (*child, "Parameter"))
            buildParameter (ui, *page, *child, environment);

    return true;
}
} // namespace

void PluginUI::ParseXmlUI (const juce::String& layoutText)
{
    const auto root = xmlguard::parse (layoutText);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("Product"))
        return;

    productCode = root->getStringAttribute ("Code");
    productName = root->getStringAttribute ("Name");

    const int width = layout::readCoordinate (root.get(), "Width");
    const int height = layout::readCoordinate (root.get(), "Height");
    setBounds (getX(), getY(), juce::jmax (0, width), juce::jmax (0, height));

    const auto* mainWindow = firstChild (*root, "MainWindow", true);
    if (mainWindow == nullptr)
        return;

    BuildState state;
    state.contentWidth = (int) juce::jmax ((juce::int64) 0, (juce::int64) width - 20);
    state.contentHeight = (int) juce::jmax ((juce::int64) 0, (juce::int64) height - 20);

    int pagesBuilt = 0;
    for (auto* child : mainWindow->getChildIterator())
        if (tagIs (*child, "Panel"))
            if (buildPanel (*this, *child, state))
                ++pagesBuilt;

    if (pagesBuilt == 1 && tabs->getTabBarDepth() != 0)
        tabs->setTabBarDepth (0);

    // The settings viewport was sized from the product; the page it sits on is shorter
    // by the tab bar and the outline, so it is cut to the page, keeping its bottom margin.
    if (auto* settingsPage = settingsViewport.getParentComponent())
    {
        const int visible = juce::jmax (0, settingsPage->getHeight() - 2 * settingsViewport.getY());
        if (settingsViewport.getHeight() > visible)
            settingsViewport.setSize (settingsViewport.getWidth(), visible);
    }
}
