// ParseXmlUI: document, panels, settings page. Each Parameter is read and built
// through LayoutBuilder.h; the per-type construction lives with the builders of the
// type table.

#include "PluginUI.h"

#include "EmbeddedResources.h"
#include "LayoutBuilder.h"
#include "LayoutValues.h"

#include "xml/XmlGuard.h"

using layout::attr;

namespace
{
// juce::XmlElement::hasTagName ignores letter case; the layout format matches most
// tags exactly, so every tag test goes through this and layout::firstChild.
bool tagIs (const juce::XmlElement& element, const juce::String& tag)
{
    return element.getTagName() == tag;
}

// Space for page content, computed once by ParseXmlUI as the product size less 20 pixels, 10 for
// each edge, and never negative: 800 x 600 gives 780 x 580.
struct BuildState
{
    int contentWidth = 0, contentHeight = 0;
};

// Fills the page of a settings panel. The engine has one settings component and one viewport, so a
// second settings panel gets no content from here, and neither does a panel for which no factory
// is installed.
void buildSettingsContent (PluginUI& ui, juce::Component& page, const juce::XmlElement& panel, const BuildState& state)
{
    if (ui.settingsComponent != nullptr || ! ui.createSettingsComponent)
        return;

    PluginUI::SettingsPageRequest request;
    request.width = juce::jmax (0, state.contentWidth);
    request.height = 690;
    request.backgroundColour = layout::readColour (&panel, attr::Color);
    request.contentColour = layout::readOptionalColour (&panel, attr::ContentColor);

    // Null is a valid answer. Returning then leaves the viewport without a parent, which
    // ParseXmlUI takes to mean that there is nothing to resize.
    ui.settingsComponent = ui.createSettingsComponent (request);
    if (ui.settingsComponent == nullptr)
        return;

    ui.settingsComponent->setBounds (0, 0, request.width, request.height);
    ui.settingsViewport.setBounds (10, 10, juce::jmax (0, state.contentWidth), juce::jmax (0, state.contentHeight));
    ui.settingsViewport.setViewedComponent (ui.settingsComponent.get(), false);
    // Both scroll bars stay hidden, but vertical scrolling is still allowed without one. Together
    // with drag scrolling this makes the lower part of the 690 pixel high component reachable in a
    // shorter viewport.
    ui.settingsViewport.setScrollBarsShown (false, false, true, false);
    ui.settingsViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    page.addAndMakeVisible (ui.settingsViewport);

    if (layout::readBool (&panel, attr::WithCloseButton, false))
    {
        // Added after the viewport at the same corner, so it lies in front of it. Nothing here
        // closes the page: the click goes through buttonClicked and reaches the owner as a value
        // report under this ID.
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
    // Tested before the parameter is read, so an excluded control costs no reading or building.
    // Missing ShowIf and HideIf attributes read as empty text and exclude nothing.
    if (auto* restriction = layout::firstChild (parameter, "Restriction", true))
        if (! layout::restrictionAllows (restriction->getStringAttribute (attr::ShowIf),
                                         restriction->getStringAttribute (attr::HideIf), environment))
            return;

    auto reading = layout::readParameter (parameter);
    // A type that was not recognised skips this parameter alone; the panel goes on with the next.
    if (reading.type == nullptr || reading.type->build == nullptr)
        return;

    layout::ControlBuildContext context (ui, page, parameter, reading.typeElement, reading.values);
    reading.type->build (context);
}

// Adds one tab page and returns whether it did, which the caller counts. Children are added in the
// order background, settings, parameters, and JUCE draws later siblings in front, so the picture
// has to come first.
bool buildPanel (PluginUI& ui, const juce::XmlElement& panel, const BuildState& state)
{
    const auto special = panel.getStringAttribute (attr::SpecialFunction);
    const bool isSettings = (special == "AudioMidiSettings");
    if (isSettings && ! ui.runsInStandaloneApp)
        return false;

    const auto id = panel.getStringAttribute (attr::ID);
    const auto name = panel.getStringAttribute (attr::Name);
    const auto colour = layout::readColour (&panel, attr::Color);
    const auto background = panel.getStringAttribute (attr::Background);

    auto* page = ui.panels.add (new juce::Component (id));
    page->setDescription ("Panel: " + name);
    // The flag true allows the container to delete the page, although panels owns it. That holds
    // together because panels is destroyed before tabs and the container's weak reference is null
    // by then; a tab must not be removed while panels still holds its page. The -1 appends,
    // keeping tabs in document order.
    ui.tabs->addTab (name, colour, page, true, -1);

    if (background.isNotEmpty())
    {
        int size = 0;
        // An unknown resource name leaves the page with just its colour. A known picture is placed
        // at its own size, not scaled to the page.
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

    productCode = root->getStringAttribute (attr::Code);
    productName = root->getStringAttribute (attr::Name);

    const int width = layout::readCoordinate (root.get(), attr::Width);
    const int height = layout::readCoordinate (root.get(), attr::Height);
    // Sizing comes before any page is built: it runs resized, which sizes the tab container, and
    // the pages take their size from that. The current position is kept and a negative size
    // becomes 0.
    setBounds (getX(), getY(), juce::jmax (0, width), juce::jmax (0, height));

    // Without this element the product code, name and size are already set, but no page is built.
    const auto* mainWindow = layout::firstChild (*root, "MainWindow", true);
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

    // A single page needs no tab bar. Pages are counted, not Panel elements, so a skipped settings
    // panel beside one normal panel also hides the bar. This has to precede the viewport cut
    // below, since it changes the page height.
    if (pagesBuilt == 1 && tabs->getTabBarDepth() != 0)
        tabs->setTabBarDepth (0);

    // The settings viewport was sized from the product; the page it sits on is shorter
    // by the tab bar and the outline, so it is cut to the page, keeping its bottom margin.
    if (auto* settingsPage = settingsViewport.getParentComponent())
    {
        // With a product height of 600 the viewport starts 580 high at y = 10. If the page is 560
        // high, visible is 560 - 20 = 540, and the cut leaves 10 pixels free below.
        const int visible = juce::jmax (0, settingsPage->getHeight() - 2 * settingsViewport.getY());
        if (settingsViewport.getHeight() > visible)
            settingsViewport.setSize (settingsViewport.getWidth(), visible);
    }
}
