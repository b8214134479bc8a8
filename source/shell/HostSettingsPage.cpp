// The settings page's content inside the standalone application: the host's own
// audio/MIDI settings component, found through the main window on the desktop.

#include "HostSettingsPage.h"

#include "Kel_StandaloneFilterApp.h"

namespace KelStandalone
{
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

    auto settings = std::make_unique<StandalonePluginHolder::SettingsComponent> (*holder, holder->deviceManager, inputs, outputs);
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
