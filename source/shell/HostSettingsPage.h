#pragma once

// The settings page's content inside the standalone application. The application
// installs makeHostSettingsComponent as the UI engine's default settings factory
// when it starts, before its main window builds the front panel.

#include "ui/PluginUI.h"

namespace KelStandalone
{
// The standalone host's settings component, with the processor's "Freewheel:" row
// below the device selector: the first top-level StandaloneFilterWindow on the
// desktop lends its plugin holder, whose first preferred channel pair gives the
// channel counts; the request's colours go into the component's own look-and-feel.
// Null without such a window.
std::unique_ptr<juce::Component> makeHostSettingsComponent (const PluginUI::SettingsPageRequest&);
} // namespace KelStandalone
