#include "CrashLogWriter.h"

namespace KelStandalone::CrashLogWriter
{
void install (const juce::String&)
{
}
}
