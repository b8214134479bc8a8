// The front panel's device settings page shows the holder's settings component. The
// UI engine asks for it through a factory; this one finds the holder through the main
// window, as the page is built while the window creates its editor.

#include "Kel_StandaloneFilterApp.h"
#include "SettingsPage.h"
#include "ui/PluginUI.h"

namespace KelStandalone
{
namespace
{
StandalonePluginHolder* findHolder()
{
    if (juce::PluginHostType::jucePlugInClientCurrentWrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return nullptr;

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<StandaloneFilterWindow*> (desktop.getComponent (i)))
            return window->getPluginHolder();
    return nullptr;
}
} // namespace

void installSettingsPageFactory()
{
    PluginUI::setDefaultSettingsComponentFactory ([] (const PluginUI::SettingsPageRequest& request) -> std::unique_ptr<juce::Component>
    {
        auto* holder = findHolder();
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
        if (request.contentColour)
            for (int id : { (int) juce::ComboBox::backgroundColourId, (int) juce::ListBox::backgroundColourId,
                            (int) juce::PopupMenu::backgroundColourId, (int) juce::TextButton::buttonColourId })
                lf.setColour (id, *request.contentColour);
        return settings;
    });
}
} // namespace KelStandalone
