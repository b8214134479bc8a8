// Building the shipped layout (parse + build, no painting) compared with parsing
// the same text with juce::XmlDocument alone. The ratio of the two times is the
// cost of the builder on top of the parser.

#include <benchmark/benchmark.h>

#include "ui/EmbeddedResources.h"
#include "ui/PluginUI.h"

namespace
{
void XmlParseOnly (benchmark::State& state)
{
    const auto text = resources::textForIdentifier ("MainUI_xml");
    for (auto _ : state)
    {
        auto root = juce::XmlDocument::parse (text);
        benchmark::DoNotOptimize (root.get());
    }
}
BENCHMARK (XmlParseOnly)->Unit (benchmark::kMicrosecond);

void ParseAndBuild (benchmark::State& state)
{
    const auto text = resources::textForIdentifier ("MainUI_xml");
    // Warm the image and font caches once, as the running program has them after start-up.
    { PluginUI warm; warm.ParseXmlUI (text); }

    for (auto _ : state)
    {
        state.PauseTiming();
        auto ui = std::make_unique<PluginUI>();
        state.ResumeTiming();

        ui->ParseXmlUI (text);
        benchmark::DoNotOptimize (ui->labels.size());

        state.PauseTiming();
        ui.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (ParseAndBuild)->Unit (benchmark::kMicrosecond);

void ConstructBuildAndDestroy (benchmark::State& state)
{
    const auto text = resources::textForIdentifier ("MainUI_xml");
    for (auto _ : state)
    {
        PluginUI ui;
        ui.ParseXmlUI (text);
        benchmark::DoNotOptimize (ui.labels.size());
    }
}
BENCHMARK (ConstructBuildAndDestroy)->Unit (benchmark::kMicrosecond);
}   // namespace
