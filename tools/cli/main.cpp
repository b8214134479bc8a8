#include "CliCommands.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    std::ios::sync_with_stdio (false);
    const int status = TachyframeCli::run (args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
