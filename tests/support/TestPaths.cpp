/*
 * Wraps two directory paths, fixed by macros at compile time, as JUCE files.
 */
#include "TestPaths.h"

namespace testpaths
{
juce::File sourceDir() { return juce::File (TACHYFRAME_SOURCE_DIR); }
juce::File binaryDir() { return juce::File (TACHYFRAME_BINARY_DIR); }
}
