#pragma once

namespace KelStandalone
{
// Lets the front panel's settings page embed the holder's audio/MIDI settings component.
void installSettingsPageFactory();
}
