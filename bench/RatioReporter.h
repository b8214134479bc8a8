#pragma once

// A console reporter that also keeps each benchmark's CPU time per iteration and its
// counters, so a program can print ratios between runs of the same process at the end.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
        {
            cpuTime[r.benchmark_name()] = r.GetAdjustedCPUTime();
            for (const auto& [name, counter] : r.counters)
                counters[r.benchmark_name() + "/" + name] = counter.value;
        }
        ConsoleReporter::ReportRuns (runs);
    }

    // CPU time of benchmark a over that of b.
    double ratio (const std::string& a, const std::string& b) { return cpuTime[a] / cpuTime[b]; }

    std::map<std::string, double> cpuTime, counters;
};
