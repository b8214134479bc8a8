#pragma once
#include <juce_core/juce_core.h>

// Where the tests find the source tree (layouts, pictures, corpora) and where they
// may leave files (screenshots). Compiled once, in TestPaths.cpp, so the test
// sources themselves carry no absolute paths and compile the same in any clone.
namespace testpaths
{
juce::File sourceDir();
juce::File binaryDir();
}
