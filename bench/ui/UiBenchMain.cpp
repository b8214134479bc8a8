// The UI benchmarks' program: runs them windowless and prints their ratios at the end.

#include "../RatioReporter.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    // Windowless, whatever X server may be running (as the headless tests).
    ::setenv ("DISPLAY", "unix:/nonexistent-tachyframe-display", 1);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    auto print = [&] (const char* what, const char* a, const char* b, const char* target) {
        if (reporter.cpuTime.count (a) != 0 && reporter.cpuTime.count (b) != 0)
            std::printf ("ratio %s: %.3f%s\n", what, reporter.ratio (a, b), target);
    };
    std::printf ("\n");
    print ("layout build, parse and build / XML parse alone", "ParseAndBuild", "XmlParseOnly", "");
    print ("timecode frame, changed digits / whole display", "TimecodeFrameChangedDigits", "TimecodeFrameWholeDisplay", " (target <= 0.5)");
    print ("drop shadow, kept picture / blurred every paint", "ShadowKeptPicture", "ShadowBlurredEveryPaint", " (target <= 0.1)");
    benchmark::Shutdown();
    return 0;
}
