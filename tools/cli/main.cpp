#include "CliCommands.h"
#include "LiveCommand.h"

#include <juce_events/juce_events.h>

#include <iostream>

#include <unistd.h>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // The offline commands print a line per frame; `live` prints a line now and then
    // and runs for months, so it keeps the standard streams' own small buffers.
    if (args[0] != "live")
        std::ios::sync_with_stdio (false);
    int status = 0;
    if (args[0] == "live")
        status = TachyframeCli::runLive (juce::StringArray (args.begin() + 1, args.size() - 1), std::cout, std::cerr,
                                         isatty (STDOUT_FILENO) == 1);
    else
        status = TachyframeCli::run (args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
