// The settings page's content inside the standalone application: the host's own
// audio/MIDI settings component, found through the main window on the desktop, with
// the processor's freewheel time, the generator's rows and the network timecode
// section below the device selector, on a page that scrolls.

#include "HostSettingsPage.h"

#include "FreewheelSetting.h"
#include "GeneratorSetting.h"
#include "Kel_StandaloneFilterApp.h"
#include "NetworkSetting.h"
#include "PluginProcessor.h"

namespace KelStandalone
{
namespace
{
// The holder's settings component, its rows in sections: the device selector, then
// "Timecode:" (freewheel and the generator's rows), then "Network timecode:". The
// selector sets its own height to fit its rows (ending with an empty row), and does
// again whenever a choice adds or removes rows, so the sections follow its bottom.
// All of it sits in a viewport: where the page is too short for every row, it
// scrolls, so each row stays reachable.
class HostSettingsComponent : public StandalonePluginHolder::SettingsComponent,
                              private juce::ComponentListener
{
public:
    HostSettingsComponent (StandalonePluginHolder& holder, int inputs, int outputs)
        : SettingsComponent (holder, holder.deviceManager, inputs, outputs)
    {
        content.setComponentID ("settings_content");
        content.addAndMakeVisible (deviceSelector);   // from the page itself into the scrolled content
        viewport.setViewedComponent (&content, false);
        viewport.setScrollBarsShown (true, false, true, false);
        addAndMakeVisible (viewport);

        if (auto* processor = dynamic_cast<PluginProjectAudioProcessor*> (holder.processor.get()))
        {
            timecodeHeading.setText ("Timecode:", juce::dontSendNotification);
            timecodeHeading.setFont (juce::Font (15.0f, juce::Font::bold));
            content.addAndMakeVisible (timecodeHeading);
            freewheel = std::make_unique<FreewheelSetting> (*processor);
            content.addAndMakeVisible (*freewheel);
            generator = std::make_unique<GeneratorSetting> (*processor);
            content.addAndMakeVisible (*generator);
            network = std::make_unique<NetworkSetting> (holder);
            content.addAndMakeVisible (*network);
            deviceSelector.addComponentListener (this);
        }
    }

    ~HostSettingsComponent() override { deviceSelector.removeComponentListener (this); }

    void resized() override
    {
        viewport.setBounds (getLocalBounds());
        layOut();
    }

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { layOut(); }

    void layOut()
    {
        if (layingOut)
            return;
        const juce::ScopedValueSetter<bool> guard (layingOut, true);

        // The width left beside the scroll bar, whether it shows or not: rows do not
        // move sideways when it comes and goes.
        const int width = juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness());
        deviceSelector.setBounds (0, 0, width, juce::jmax (deviceSelector.getHeight(), 1));   // it takes its own height

        const int row = deviceSelector.getItemHeight();
        const int gap = row / 4;
        int y = deviceSelector.getBottom();
        if (freewheel != nullptr)
        {
            timecodeHeading.setBounds (0, y, width, row);
            y += row;
            freewheel->setBounds (0, y, width, row);
            y += row + gap;
            const int generatorHeight = row * GeneratorSetting::numRows + gap * (GeneratorSetting::numRows - 1);
            generator->setBounds (0, y, width, generatorHeight);
            y += generatorHeight + row / 2;
            network->setBounds (0, y, width, row * NetworkSetting::numRows);
            y += network->getHeight() + row / 2;
        }
        content.setSize (width, juce::jmax (y, viewport.getHeight()));
    }

    juce::Viewport viewport;
    juce::Component content;
    juce::Label timecodeHeading;
    std::unique_ptr<FreewheelSetting> freewheel;
    std::unique_ptr<GeneratorSetting> generator;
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
