/*
 * Runs the panel once it is built, passing values both ways between controls and owner. JUCE
 * listener calls become reports through onValueChanged or onMidiMessage, with the control's
 * component ID naming the source of a value. In the other direction setValueById finds controls by
 * the same ID and sets them silently, so a value sent by the owner does not come back as a report.
 * The constructor prepares the tabs and one shared look-and-feel, and the destructor detaches that
 * look-and-feel before any member is destroyed.
 */
#include "PluginUI.h"

#include "LayoutValues.h"

namespace
{
// Process-wide default for new engines; the standalone application installs it.
PluginUI::SettingsComponentFactory& defaultSettingsFactory()
{
    // Created on first use and empty until a factory is set. The constructor copies it, so
    // replacing it later affects only engines created afterwards.
    static PluginUI::SettingsComponentFactory factory;
    return factory;
}
} // namespace

//==============================================================================
PluginUI::KelTabbedComponent::KelTabbedComponent()
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
}

void PluginUI::KelTabbedComponent::currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName)
{
    // Calling an empty std::function throws, hence this test before each owner callback.
    if (onCurrentTabChanged)
        onCurrentTabChanged (newCurrentTabIndex, newCurrentTabName);
}

PluginUI::ClickableLabel::ClickableLabel (const juce::String& name, const juce::String& labelText)
    : juce::Label (name, labelText)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PluginUI::ClickableLabel::mouseUp (const juce::MouseEvent& e)
{
    // Label's own mouseUp, which can open the text editor, is not called from here.
    if (onMouseUp)
        onMouseUp (e);
}

//==============================================================================
void PluginUI::setDefaultSettingsComponentFactory (SettingsComponentFactory factory)
{
    defaultSettingsFactory() = std::move (factory);
}

PluginUI::PluginUI()
    : runsInStandaloneApp (juce::JUCEApplicationBase::createInstance != nullptr),
      createSettingsComponent (defaultSettingsFactory()),
      settingsViewport (juce::String()),
      tooltipWindow (nullptr, 700)
{
    tabs = std::make_unique<KelTabbedComponent>();
    addAndMakeVisible (*tabs);
    tabs->setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    // onTabChanged is looked up at the moment of the change, so the owner may install it after
    // construction. Capturing this is sound because tabs is a member and does not outlive the
    // engine.
    tabs->onCurrentTabChanged = [this] (int index, const juce::String& caption)
    {
        if (onTabChanged)
            onTabChanged (index, caption);
    };

    engineLookAndFeel.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xFFA0A0A8));
    engineLookAndFeel.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    engineLookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFA101010));
    engineLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFA101010));
    setLookAndFeel (&engineLookAndFeel);

    engineLookAndFeel.setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xFF2D0F02));
    engineLookAndFeel.setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xFFE2DD20));
    engineLookAndFeel.setColour (juce::TooltipWindow::textColourId, juce::Colour (0xFF101010));
    // The tooltip window has no parent component, so it cannot inherit the look-and-feel set above
    // and needs it set directly.
    tooltipWindow.setLookAndFeel (&engineLookAndFeel);
}

PluginUI::~PluginUI()
{
    // Nothing may point at engineLookAndFeel once it is destroyed.
    setLookAndFeel (nullptr);
    // A look-and-feel set directly on a control is not removed by clearing the parent's, so
    // sliders and combo boxes are cleared one by one.
    for (auto* slider : sliders)
        slider->setLookAndFeel (nullptr);
    for (auto* box : comboBoxes)
        box->setLookAndFeel (nullptr);
    tooltipWindow.setLookAndFeel (nullptr);
    // The viewport was given the settings component without ownership, so this only lets go of it;
    // the settingsComponent pointer deletes it.
    settingsViewport.setViewedComponent (nullptr, false);
}

juce::String PluginUI::restrictionEnvironment() const
{
    juce::String environment;
    if (runsInStandaloneApp)
        environment << "Standalone ";
   #if JUCE_MAC
    // Each word brings its own trailing space, so words can be appended without a separator test.
    // The application on a Mac gives "Standalone Mac "; with neither condition the text is empty.
    environment << "Mac ";
   #endif
    return environment;
}

void PluginUI::paint (juce::Graphics&) {}

void PluginUI::resized()
{
    if (tabs != nullptr)
        tabs->setBounds (0, 0, getWidth(), getHeight());
}

//==============================================================================
void PluginUI::reportValue (const juce::String& id, double value)
{
    if (onValueChanged)
        onValueChanged (productCode, id, value);
}

void PluginUI::sliderValueChanged (juce::Slider* slider)
{
    if (slider != nullptr)
        reportValue (slider->getComponentID(), slider->getValue());
}

void PluginUI::buttonClicked (juce::Button* button)
{
    // A button that does not toggle reports 0.0 on each click, so the owner has to recognise it by
    // its ID and not by the value.
    if (button != nullptr)
        reportValue (button->getComponentID(), button->getToggleState() ? 1.0 : 0.0);
}

void PluginUI::comboBoxChanged (juce::ComboBox* box)
{
    if (box != nullptr)
        reportValue (box->getComponentID(), (double) box->getSelectedId());
}

namespace
{
juce::MidiMessage noteMessage (int status, int midiChannel, int midiNoteNumber, float velocity)
{
    // Four bytes: status with the channel, note, velocity scaled to 0..127, and a zero.
    const juce::uint8 bytes[] = { (juce::uint8) (status | ((midiChannel - 1) & 0x0F)),
                                  (juce::uint8) (midiNoteNumber & 0x7F),
                                  (juce::uint8) (layout::truncateToInt (velocity * 127.0) & 0x7F),
                                  0 };
    // MidiMessage copies the bytes, so the local array may go out of scope.
    return juce::MidiMessage (bytes, (int) sizeof (bytes), 0.0);
}
} // namespace

void PluginUI::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    if (onMidiMessage)
        onMidiMessage (noteMessage (0x90, midiChannel, midiNoteNumber, velocity));
}

void PluginUI::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    if (onMidiMessage)
        onMidiMessage (noteMessage (0x80, midiChannel, midiNoteNumber, velocity));
}

//==============================================================================
void PluginUI::setValueById (const juce::String& id, float value)
{
    // The lambdas take auto& because the collections hold different types that share only the
    // calls used here. For buttons anything above 0 means on, so 0.2 switches on and 0 or -1
    // switches off.
    auto setButtons = [&] (auto& collection)
    {
        for (auto* b : collection)
            if (b->getComponentID() == id)
                b->setToggleState (value > 0, juce::dontSendNotification);
    };

    auto setSliders = [&] (auto& collection)
    {
        for (auto* s : collection)
            if (s->getComponentID() == id)
                s->setValue ((double) value, juce::dontSendNotification);
    };

    // The library widgets take the value through their own setValue, which never reports.
    auto setWidgets = [&] (auto& collection)
    {
        for (auto* w : collection)
            if (w->getComponentID() == id)
                w->setValue (value);
    };

    // Order of the scan; every match gets the value, a match does not end the scan.
    setButtons (imgToggleButtons);
    setButtons (toggleButtons);
    setButtons (textButtons);
    setSliders (imgKnobs);
    setSliders (imgSliders);
    setSliders (sliders);

    // The value is a JUCE item ID, not an index; a fraction is dropped, so 2.9 selects ID 2.
    for (auto* box : comboBoxes)
        if (box->getComponentID() == id)
            box->setSelectedId (layout::truncateToInt ((double) value), juce::dontSendNotification);

    for (auto* box : customComboBoxes)
        if (box->getComponentID() == id)
            box->setSelectedId (layout::truncateToInt ((double) value));

    setWidgets (needleMeters);
    setWidgets (slideSelectors);
    setWidgets (animations);
    setWidgets (vuMeters);
    // Collections missing from this scan are not reached, so a new kind of value-carrying control
    // needs its own line here.
    setWidgets (leds);
}
