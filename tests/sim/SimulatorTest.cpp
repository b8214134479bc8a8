// Simulated sessions: the processor against hours of sessions drawn from seeds, each
// judged by the properties in Oracle.h. The corpus runs in every test run; a seed that
// ever failed becomes a row of the regression table below, with what it found.
//
// TACHYFRAME_SIM_HOURS (default 100; 2 under the sanitizers) and TACHYFRAME_SIM_SEED
// (the first seed, default 1) set the corpus; scripts/simulate.sh runs the long mode.

#include "Oracle.h"
#include "SessionRunner.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <iterator>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
 #else
constexpr bool sanitized = false;
 #endif
#else
constexpr bool sanitized = false;
#endif
constexpr double defaultHours = sanitized ? 2.0 : 100.0;

constexpr double sessionMinutes = 5.0;

double envNumber (const char* name, double fallback)
{
    const char* v = std::getenv (name);
    return v != nullptr && *v != 0 ? std::atof (v) : fallback;
}

std::string report (const sim::SessionRecord& r, const std::vector<sim::Violation>& violations)
{
    std::ostringstream o;
    o << r.plan.describe() << "\n";
    for (const auto& v : violations)
        o << "  " << v.check << " at " << v.t << " s: " << v.detail << "\n";
    return o.str();
}

struct Outcome
{
    std::vector<sim::Violation> violations;
    std::string text;
    double seconds = 0.0;
};

// TACHYFRAME_SIM_TRACE=FROM:TO prints what a session did between two of its seconds:
// the machine's and the device's events, the frames of code, the messages as they
// arrived and the panel. For looking into a failing seed.
void trace (const sim::SessionRecord& r)
{
    const char* spec = std::getenv ("TACHYFRAME_SIM_TRACE");
    if (spec == nullptr)
        return;
    double from = 0.0, to = 0.0;
    if (std::sscanf (spec, "%lf:%lf", &from, &to) != 2)
        return;
    std::printf ("%s\n", r.plan.describe().c_str());
    for (const auto& e : r.events)
        if (e.until >= from && e.t <= to)
            std::printf ("event %.4f..%.4f kind=%d %s\n", e.t, e.until, (int) e.kind, e.what.c_str());
    for (const auto& f : r.truth)
        if (f.t >= from && f.t <= to)
            std::printf ("code  %.5f reel=%d #%d %s dir=%d speed=%.3f %s%s%s\n", f.t, f.reel, f.index, f.time.toString().c_str(), f.dir,
                         f.speed, f.intact ? "" : "damaged ", f.audible ? "" : "silent ", f.steady ? "steady" : "");
    for (const auto& h : r.heard)
        if (h.t >= from && h.t <= to)
            std::printf ("heard %.5f %s (end)\n", h.t, h.time.toString().c_str());
    for (const auto& m : r.midi)
        if (m.t >= from && m.t <= to)
        {
            std::printf ("mtc   %.5f", m.t);
            for (int i = 0; i < m.size; ++i)
                std::printf (" %02X", m.bytes[i]);
            std::printf ("\n");
        }
    for (const auto& o : r.output)
        if (o.t >= from && o.t <= to)
            std::printf ("out   %.5f %s%s\n", o.t, o.time.toString().c_str(), o.reverse ? " reverse" : "");
    for (const auto& p : r.panel)
        if (p.t >= from && p.t <= to)
            std::printf ("panel %.4f %s fps=%d code=%d state=%d\n", p.t, p.shown.toString().c_str(), p.fps, p.rateCode, p.state);
}

Outcome runSeed (uint64_t seed, double minutes)
{
    const auto plan = sim::makePlan (seed, minutes);
    const auto record = sim::runSession (plan);
    trace (record);
    Outcome o;
    o.violations = sim::judge (record);
    o.seconds = record.secondsSimulated;
    if (! o.violations.empty())
        o.text = report (record, o.violations);
    return o;
}
}   // namespace

// Sessions of the CI corpus that still break a property, with the properties they
// break (tests/sim/open-findings.txt: "seed check,check,..." per line). They are the
// open faults, listed so that the corpus still catches every new one: a session may
// break only the properties its line names, and a listed session that keeps every
// property must come off the list. TACHYFRAME_SIM_STRICT=1 ignores the list.
std::map<uint64_t, std::set<std::string>> openFindings()
{
    std::map<uint64_t, std::set<std::string>> open;
    if (std::getenv ("TACHYFRAME_SIM_STRICT") != nullptr)
        return open;
    std::ifstream in (testpaths::sourceDir().getChildFile ("tests/sim/open-findings.txt").getFullPathName().toStdString());
    std::string line;
    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        uint64_t seed = 0;
        std::string checks;
        if (! (fields >> seed >> checks))
            continue;
        std::istringstream names (checks);
        for (std::string name; std::getline (names, name, ',');)
            open[seed].insert (name);
    }
    return open;
}

TEST (SimulatedSessions, Corpus)
{
    const auto open = openFindings();
    const double hours = envNumber ("TACHYFRAME_SIM_HOURS", defaultHours);
    const auto firstSeed = (uint64_t) envNumber ("TACHYFRAME_SIM_SEED", 1.0);
    const int sessions = std::max (1, (int) std::ceil (hours * 60.0 / sessionMinutes));
    const unsigned threads = std::max (1u, std::min (4u, std::thread::hardware_concurrency()));

    std::atomic<int> next { 0 };
    std::mutex lock;
    std::map<std::string, int> byCheck;
    std::vector<std::pair<uint64_t, std::string>> failures, openNow, reports;
    std::vector<uint64_t> mended;
    double simulated = 0.0;
    const auto started = std::chrono::steady_clock::now();

    std::vector<std::thread> workers;
    for (unsigned w = 0; w < threads; ++w)
        workers.emplace_back ([&] {
            for (int i = next++; i < sessions; i = next++)
            {
                const uint64_t seed = firstSeed + (uint64_t) i;
                const auto o = runSeed (seed, sessionMinutes);
                const std::lock_guard<std::mutex> g (lock);
                simulated += o.seconds;
                if (o.violations.empty())
                {
                    // (Sanitized builds run only the start of the
                    // corpus and may differ in the last bit.)
                    if (open.count (seed) != 0 && ! sanitized)
                        mended.push_back (seed);
                    continue;
                }
                std::set<std::string> checks;
                for (const auto& v : o.violations)
                    checks.insert (v.check);
                for (const auto& c : checks)
                    ++byCheck[c];
                const auto listed = open.find (seed);
                const bool known = listed != open.end()
                                   && std::includes (listed->second.begin(), listed->second.end(), checks.begin(), checks.end());
                std::string names;
                for (const auto& c : checks)
                    names += (names.empty() ? "" : ",") + c;
                openNow.emplace_back (seed, names);
                reports.emplace_back (seed, o.text);
                if (! known)
                    failures.emplace_back (seed, o.text);
            }
        });
    for (auto& w : workers)
        w.join();

    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::sort (failures.begin(), failures.end());
    std::printf ("simulated %.1f hours in %d sessions (seeds %llu..%llu) in %.1f s on %u threads\n", simulated / 3600.0,
                 sessions, (unsigned long long) firstSeed, (unsigned long long) (firstSeed + (uint64_t) sessions - 1), wall, threads);
    for (const auto& [check, count] : byCheck)
        std::printf ("  %s: broken in %d sessions\n", check.c_str(), count);
    for (size_t i = 0; i < failures.size() && i < 12; ++i)
        ADD_FAILURE() << "seed " << failures[i].first << " (rerun: TACHYFRAME_SIM_SEED=" << failures[i].first
                      << " TACHYFRAME_SIM_HOURS=" << sessionMinutes / 60.0 << ")\n"
                      << failures[i].second;
    // TACHYFRAME_SIM_WRITE_OPEN=FILE writes the sessions that break a property now, in
    // the list's form.
    if (const char* path = std::getenv ("TACHYFRAME_SIM_WRITE_OPEN"))
    {
        std::sort (openNow.begin(), openNow.end());
        std::ofstream out (path);
        for (const auto& [seed, names] : openNow)
            out << seed << " " << names << "\n";
    }
    // TACHYFRAME_SIM_REPORT=FILE writes the report of every session that breaks a
    // property, listed or not.
    if (const char* path = std::getenv ("TACHYFRAME_SIM_REPORT"))
    {
        std::sort (reports.begin(), reports.end());
        std::ofstream out (path);
        for (const auto& [seed, text] : reports)
            out << text << "\n";
    }
    std::sort (mended.begin(), mended.end());
    std::printf ("%zu sessions with open findings, %zu of them listed\n", openNow.size(), openNow.size() - failures.size());
    EXPECT_TRUE (failures.empty()) << failures.size() << " of " << sessions << " sessions broke a property the open list does not name";
    for (auto seed : mended)
        ADD_FAILURE() << "seed " << seed << " keeps every property now: take it off tests/sim/open-findings.txt";
}

// Seeds that once broke a property, with the property and what broke it. Each runs
// every time and must keep that property (the session may still be on the open list
// for others).
struct Regression
{
    uint64_t seed;
    const char* check;
    const char* found;
};

class SimulatedRegressions : public ::testing::TestWithParam<Regression>
{};

TEST_P (SimulatedRegressions, KeepsThePropertyItBroke)
{
    const auto& row = GetParam();
    const auto plan = sim::makePlan (row.seed, sessionMinutes);
    const auto record = sim::runSession (plan);
    const auto violations = sim::judge (record);
    std::vector<sim::Violation> broken;
    std::copy_if (violations.begin(), violations.end(), std::back_inserter (broken), [&] (const auto& v) { return v.check == row.check; });
    EXPECT_TRUE (broken.empty()) << row.found << "\n"
                                 << report (record, broken);
}

INSTANTIATE_TEST_SUITE_P (
    Seeds, SimulatedRegressions,
    ::testing::Values (
        Regression { 1, "rate_code", "a wind's run-up located at 30 fps: film code counted at 30 while winding" },
        Regression { 2, "panel", "misread frames (noise) shown on the panel before anything confirmed them" },
        Regression { 3, "jam_count", "jam once followed the input's jumps while it measured the rate" },
        Regression { 8, "sequence_well_formed", "a period change from 64 to 2048 broke a running sequence in two" },
        Regression { 11, "relocation_at_event", "after a run-down the stream freewheeled for 10 s at the run-down's pace" },
        Regression { 13, "on_time", "a locate in a run-up left the line at the run-up's pace: the stream drifted a frame" },
        Regression { 62, "rate_code", "film code's second ending on frame 23 lowered 30 fps to 25, not 24" },
        Regression { 100, "on_time", "wow moved the code by a millisecond within a sequence: the stream followed it a sequence late" },
        Regression { 206, "on_time", "the same at period 2048 under hiss: sequences arrived up to 1.1 ms off their frames" },
        Regression { 323, "relocation_at_event", "a late callback read the next cycle's clock: the frame decoded in it stayed a period late in the line, two full frames" },
        Regression { 305, "sequence_well_formed", "the same: a sequence broken off where the stream went back on the line" },
        Regression { 392, "relocation_at_event", "a frame half written at a cue read as another time; with the next it seemed to count on at twice the speed, and the stream ran at that pace" },
        Regression { 976, "named_frame_exists", "23.976 code after 29.97 code: full frames named frames 24 to 29 of each second until the code's first wrap" },
        Regression { 34, "on_time", "free-running code's MIDI Time Code was due where the code was written, 32 ms before the frame left the output" },
        Regression { 88, "on_time", "a 2 Hz wow at period 2048: the curve through the last frames, extrapolated four frames ahead, put sequences 1.4 ms off" },
        Regression { 35, "on_time", "full frames of code the reader's filters reported late named frames whose start had passed: up to 4 ms late" }),
    [] (const auto& row) { return "seed" + std::to_string (row.param.seed) + "_" + std::string (row.param.check); });
