// The settings page's content inside the standalone application: the host's own
// audio/MIDI settings component, found through the main window on the desktop, with
// the processor's freewheel time, the generator's rows and the network timecode
// section below the device selector, growing taller than the page where they need it.

#include "HostSettingsPage.h"

#include "FreewheelSetting.h"
#include "GeneratorSetting.h"
#include "Kel_StandaloneFilterApp.h"
#include "MidiInputSetting.h"
#include "NetworkSetting.h"
#include "PluginProcessor.h"

namespace KelStandalone
{
namespace
{
// The holder's settings component, its rows in sections: the device selector, then
// "Timecode:" (freewheel, the generator's rows and the MIDI input Follow MTC follows),
// then "Network timecode:". The
// selector sets its own height to fit its rows (ending with an empty row), and does
// again whenever a choice adds or removes rows, so the sections follow its bottom.
// Where the rows reach below the height the page was given, the component grows to
// hold them: the front panel's settings viewport scrolls it (wheel or drag), so every
// row stays reachable.
class HostSettingsComponent : public StandalonePluginHolder::SettingsComponent,
                              private juce::ComponentListener
{
public:
    HostSettingsComponent (StandalonePluginHolder& holder, int inputs, int outputs)
        : SettingsComponent (holder, holder.deviceManager, inputs, outputs)
    {
        if (auto* processor = dynamic_cast<PluginProjectAudioProcessor*> (holder.processor.get()))
        {
            timecodeHeading.setText ("Timecode:", juce::dontSendNotification);
            timecodeHeading.setFont (juce::Font (15.0f, juce::Font::bold));
            addAndMakeVisible (timecodeHeading);
            freewheel = std::make_unique<FreewheelSetting> (*processor);
            addAndMakeVisible (*freewheel);
            generator = std::make_unique<GeneratorSetting> (*processor);
            addAndMakeVisible (*generator);
            midiInput = std::make_unique<MidiInputSetting> (holder.deviceManager);
            addAndMakeVisible (*midiInput);
            network = std::make_unique<NetworkSetting> (holder);
            addAndMakeVisible (*network);
            deviceSelector.addComponentListener (this);
        }
    }

    ~HostSettingsComponent() override { deviceSelector.removeComponentListener (this); }

    void resized() override
    {
        if (layingOut)
            return;
        SettingsComponent::resized();
        placeSections();
    }

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { placeSections(); }

    void placeSections()
    {
        if (layingOut || freewheel == nullptr)
            return;
        const juce::ScopedValueSetter<bool> guard (layingOut, true);

        const int width = getWidth();
        const int row = deviceSelector.getItemHeight();
        const int gap = row / 4;
        int y = deviceSelector.getBottom();
        timecodeHeading.setBounds (0, y, width, row);
        y += row;
        freewheel->setBounds (0, y, width, row);
        y += row + gap;
        const int generatorHeight = row * GeneratorSetting::numRows + gap * (GeneratorSetting::numRows - 1);
        generator->setBounds (0, y, width, generatorHeight);
        y += generatorHeight + gap;
        midiInput->setBounds (0, y, width, row);
        y += row + row / 2;
        network->setBounds (0, y, width, row * NetworkSetting::numRows);
        y += network->getHeight() + row / 2;

        // Taller than given where the rows need it (never shorter: the page's own
        // height is the least it fills).
        if (y > getHeight())
            setSize (width, y);
    }

    juce::Label timecodeHeading;
    std::unique_ptr<FreewheelSetting> freewheel;
    std::unique_ptr<GeneratorSetting> generator;
    std::unique_ptr<MidiInputSetting> midiInput;
    std::unique_ptr<NetworkSetting> network;
    bool layingOut = false;
};
}   // namespace

std::unique_ptr<juce::Component> makeHostSettingsComponent (const PluginUI::SettingsPageRequest& request)
{
    StandalonePluginHolder* holder = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents() && holder == nullptr; ++i)
        if (auto* window = dynamic_cast<StandaloneFilterWindow*> (desktop.getComponent (i)))
            holder = window->getPluginHolder();

    if (holder == nullptr)
        return nullptr;

    int inputs = 0, outputs = 0;
    if (! holder->preferredChannels.isEmpty())
    {
        inputs = juce::jmax (0, (int) holder->preferredChannels.getReference (0).inputs);
        outputs = juce::jmax (0, (int) holder->preferredChannels.getReference (0).outputs);
    }

    auto settings = std::make_unique<HostSettingsComponent> (*holder, inputs, outputs);
    auto& lf = settings->settingsLookAndFeel;
    lf.setColour (juce::ResizableWindow::backgroundColourId, request.backgroundColour);
    if (request.contentColour.has_value())
    {
        const auto colour = *request.contentColour;
        lf.setColour (juce::ComboBox::backgroundColourId, colour);
        lf.setColour (juce::ListBox::backgroundColourId, colour);
        lf.setColour (juce::PopupMenu::backgroundColourId, colour);
        lf.setColour (juce::TextButton::buttonColourId, colour);
    }
    return settings;
}
} // namespace KelStandalone
