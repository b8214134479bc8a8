// The settings page's content inside the standalone application: the host's own
// audio/MIDI settings component, found through the main window on the desktop, with
// the processor's freewheel time and the generator's rows below the device selector.

#include "HostSettingsPage.h"

#include "FreewheelSetting.h"
#include "GeneratorSetting.h"
#include "Kel_StandaloneFilterApp.h"
#include "PluginProcessor.h"

namespace KelStandalone
{
namespace
{
// The holder's settings component with a "Freewheel:" row below the device selector.
// The selector sets its own height to fit its rows (ending with an empty row), and
// does again whenever a choice adds or removes rows, so the row follows its bottom.
class HostSettingsComponent : public StandalonePluginHolder::SettingsComponent,
                              private juce::ComponentListener
{
public:
    HostSettingsComponent (StandalonePluginHolder& holder, int inputs, int outputs)
        : SettingsComponent (holder, holder.deviceManager, inputs, outputs)
    {
        if (auto* processor = dynamic_cast<PluginProjectAudioProcessor*> (holder.processor.get()))
        {
            freewheel = std::make_unique<FreewheelSetting> (*processor);
            addAndMakeVisible (*freewheel);
            generator = std::make_unique<GeneratorSetting> (*processor);
            addAndMakeVisible (*generator);
            deviceSelector.addComponentListener (this);
        }
    }

    ~HostSettingsComponent() override { deviceSelector.removeComponentListener (this); }

    void resized() override
    {
        SettingsComponent::resized();
        placeFreewheel();
    }

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { placeFreewheel(); }

    void placeFreewheel()
    {
        const int row = deviceSelector.getItemHeight();
        if (freewheel != nullptr)
            freewheel->setBounds (0, deviceSelector.getBottom(), getWidth(), row);
        if (generator != nullptr)
            generator->setBounds (0, deviceSelector.getBottom() + row + row / 4, getWidth(),
                                  row * GeneratorSetting::numRows + row / 4 * (GeneratorSetting::numRows - 1));
    }

    std::unique_ptr<FreewheelSetting> freewheel;
    std::unique_ptr<GeneratorSetting> generator;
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
