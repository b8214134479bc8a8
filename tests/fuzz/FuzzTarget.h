#pragma once

// The entry points every fuzz target defines: libFuzzer calls them, and so does the
// replay driver (ReplayMain.cpp) that runs the corpora in the normal build. And the
// plainest reading of an input as text.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// One character per byte, up to the first zero byte.
inline juce::String charactersOf (const uint8_t* data, size_t size)
{
    std::vector<juce::juce_wchar> characters;
    characters.reserve (size + 1);
    for (size_t i = 0; i < size && data[i] != 0; ++i)
        characters.push_back ((juce::juce_wchar) data[i]);
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
