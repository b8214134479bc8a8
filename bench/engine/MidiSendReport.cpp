// How close to its ideal time each MIDI message leaves the machine, with the timed
// sender and with the old way of sending a block's messages at callback time.
//
// A simulated audio device thread (normal priority, so its wake-ups are as late as
// this machine makes them) sleeps until each block's end on the true clock and then
// hands the block to the sender: 25 fps quarter frames, one every 480 samples at
// 48 kHz. A CPU hog runs beside it. The sender's thread sends to a sink that records
// the arrival time on steady_clock. The error of a message is its arrival time minus
// its ideal time: the sample's time on the true clock plus the constant delay. That
// delay is two blocks for the timed sender (what the processor is told, with no input
// latency here) and half a block for sending at callback time (the middle of the
// spread that way of sending has, its best constant). Percentiles are of the error's
// size, after a warm-up in which the smoothed clock settles. Below each line: the
// error split into the due time's distance from the ideal (the smoothed clock's part)
// and the sender's lateness after the due time, and how late a SCHED_FIFO thread that
// does nothing but wake every millisecond was meanwhile (the machine's own part).
//
// Usage: midi_send_report [seconds per block size, default 30] [--normal-priority]
//                         [--realtime-audio]
// --normal-priority keeps the sender thread at normal priority; --realtime-audio runs
// the simulated device thread with SCHED_FIFO, as audio drivers run theirs.

#include "midi_out/TimedMidiSender.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using KelStandalone::TimedMidiSender;

namespace
{
constexpr double rate = 48000.0;
constexpr int quarterFrameSamples = 480;   // 25 fps at 48 kHz
constexpr double warmUpSeconds = 5.0;

int64_t nowNs()
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return (int64_t) ts.tv_sec * 1'000'000'000 + ts.tv_nsec;
}

void sleepUntil (int64_t ns)
{
    timespec ts {};
    ts.tv_sec = (time_t) (ns / 1'000'000'000);
    ts.tv_nsec = (long) (ns % 1'000'000'000);
    while (clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR)
    {
    }
}

struct Percentiles
{
    double p50 = 0, p99 = 0, max = 0;
};

Percentiles percentilesMs (std::vector<double> values)
{
    Percentiles p;
    if (values.empty())
        return p;
    std::sort (values.begin(), values.end());
    auto at = [&] (double q) { return values[(size_t) std::min<double> ((double) values.size() - 1, std::floor (q * (double) values.size()))]; };
    p.p50 = at (0.5) / 1.0e6;
    p.p99 = at (0.99) / 1.0e6;
    p.max = values.back() / 1.0e6;
    return p;
}

class CpuHog
{
public:
    CpuHog()
        : thread ([this]
                  {
                      volatile double x = 1.0;
                      while (! stopping.load (std::memory_order_relaxed))
                          for (int i = 0; i < 10000; ++i)
                              x = x * 1.0000001 + 0.0000001;
                  })
    {
    }
    ~CpuHog()
    {
        stopping.store (true);
        thread.join();
    }

private:
    std::atomic<bool> stopping { false };
    std::thread thread;
};

struct ArrivalSink : TimedMidiSender::Sink
{
    explicit ArrivalSink (size_t capacity) : arrivals (capacity, 0), dues (capacity, 0) {}

    void send (const uint8_t*, int, int64_t dueNs, int64_t) override
    {
        const auto now = nowNs();
        const auto n = count.load (std::memory_order_relaxed);
        if (n < arrivals.size())
        {
            arrivals[n] = now;
            dues[n] = dueNs;
        }
        count.store (n + 1, std::memory_order_release);
    }

    std::vector<int64_t> arrivals, dues;
    std::atomic<size_t> count { 0 };
};

// Wake-up lateness of a normal thread sleeping until each period, in ns.
std::vector<double> measureWakeUpLateness (int64_t periodNs, double seconds)
{
    std::vector<double> lateness;
    const int64_t start = nowNs() + 10'000'000;
    const int count = (int) (seconds * 1.0e9 / (double) periodNs);
    lateness.reserve ((size_t) count);
    for (int k = 1; k <= count; ++k)
    {
        const int64_t target = start + k * periodNs;
        sleepUntil (target);
        lateness.push_back ((double) (nowNs() - target));
    }
    return lateness;
}

struct Result
{
    Percentiles timed, immediate, callbackLateness, dueError, sendLateness, probe;
    double timedSignedMedianMs = 0;
    TimedMidiSender::Counters counters;
    size_t messages = 0;
    bool realtime = false;
};

void makeRealtime (int priorityBelowMax)
{
    sched_param param {};
    param.sched_priority = sched_get_priority_max (SCHED_FIFO) - priorityBelowMax;
    if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) != 0)
        std::printf ("  (SCHED_FIFO refused for the audio thread)\n");
}

Result run (int block, double seconds, bool realtimeSender, bool realtimeAudio)
{
    const double blockNs = block * 1.0e9 / rate;
    const auto numBlocks = (int64_t) std::ceil ((seconds + warmUpSeconds) * rate / block);
    const size_t expected = (size_t) (numBlocks * block / quarterFrameSamples) + 8;

    TimedMidiSender::Options options;
    options.capacity = 4096;
    options.realtimeThread = realtimeSender;
    TimedMidiSender::SteadyClock clock;
    TimedMidiSender sender (clock, options);
    ArrivalSink sink (expected);
    sender.deviceStarting (rate);
    sender.setSink (&sink);
    sender.start();

    std::vector<int64_t> sampleOfMessage, callbackOfMessage;
    sampleOfMessage.reserve (expected);
    callbackOfMessage.reserve (expected);
    std::vector<double> callbackLateness;
    callbackLateness.reserve ((size_t) numBlocks);

    const int64_t t0 = nowNs() + 50'000'000;   // the true time of sample 0
    std::vector<double> probeLateness;
    {
        CpuHog hog;
        // A SCHED_FIFO thread that only sleeps until each millisecond: how late the
        // machine itself wakes a real-time thread while the run lasts.
        std::atomic<bool> probing { true };
        std::thread probe ([&]
        {
            makeRealtime (10);
            probeLateness.reserve ((size_t) ((seconds + warmUpSeconds + 5.0) * 1000.0));
            for (int64_t target = nowNs() + 1'000'000; probing.load(); target += 1'000'000)
            {
                sleepUntil (target);
                probeLateness.push_back ((double) (nowNs() - target));
            }
        });
        std::thread audio ([&]
        {
            if (realtimeAudio)
                makeRealtime (5);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            for (int64_t k = 0; k < numBlocks; ++k)
            {
                const int64_t start = k * block;
                // The block's callback comes once its last sample has arrived.
                const auto due = t0 + (int64_t) std::llround ((double) (k + 1) * blockNs);
                sleepUntil (due);
                const int64_t callback = nowNs();
                callbackLateness.push_back ((double) (callback - due));

                midi.clear();
                const int64_t first = (start + quarterFrameSamples - 1) / quarterFrameSamples * quarterFrameSamples;
                for (int64_t s = first; s < start + block; s += quarterFrameSamples)
                {
                    const uint8_t message[2] = { 0xf1, (uint8_t) ((s / quarterFrameSamples) % 8 << 4) };
                    midi.addEvent (message, 2, (int) (s - start));
                    sampleOfMessage.push_back (s);
                    callbackOfMessage.push_back (callback);   // the old way: all of them now
                }
                sender.pushBlock (midi, start, block, callback);
            }
        });
        audio.join();

        for (int i = 0; i < 400 && sink.count.load() < sampleOfMessage.size(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        probing = false;
        probe.join();
    }

    Result r;
    r.realtime = sender.isRealtime();
    sender.stop();
    r.counters = sender.counters();

    std::vector<double> timed, immediate, dueError, sendLateness, signedTimed;
    const size_t arrived = std::min (sink.count.load(), sampleOfMessage.size());
    for (size_t i = 0; i < arrived; ++i)
    {
        if ((double) sampleOfMessage[i] < warmUpSeconds * rate)
            continue;
        const double sampleNs = (double) t0 + (double) sampleOfMessage[i] * 1.0e9 / rate;
        const double ideal = sampleNs + 2.0 * blockNs;
        timed.push_back (std::abs ((double) sink.arrivals[i] - ideal));
        signedTimed.push_back ((double) sink.arrivals[i] - ideal);
        dueError.push_back (std::abs ((double) sink.dues[i] - ideal));
        sendLateness.push_back ((double) (sink.arrivals[i] - sink.dues[i]));
        immediate.push_back (std::abs ((double) callbackOfMessage[i] - (sampleNs + 0.5 * blockNs)));
    }
    r.messages = timed.size();
    r.timed = percentilesMs (timed);
    r.immediate = percentilesMs (immediate);
    r.dueError = percentilesMs (dueError);
    r.sendLateness = percentilesMs (sendLateness);
    r.timedSignedMedianMs = percentilesMs (signedTimed).p50;
    r.callbackLateness = percentilesMs (callbackLateness);
    r.probe = percentilesMs (probeLateness);
    if (arrived != sampleOfMessage.size())
        std::printf ("  (only %zu of %zu messages arrived)\n", arrived, sampleOfMessage.size());
    return r;
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 30.0;
    bool realtimeSender = true, realtimeAudio = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--normal-priority") == 0)
            realtimeSender = false;
        else if (std::strcmp (argv[i], "--realtime-audio") == 0)
            realtimeAudio = true;
        else
            seconds = std::max (1.0, std::atof (argv[i]));
    }

    {
        CpuHog hog;
        const auto lateness = percentilesMs (measureWakeUpLateness (5'000'000, 3.0));
        std::printf ("wake-up lateness of a normal thread sleeping until each 5 ms, CPU hog running: "
                     "p50 %.3f ms p99 %.3f ms max %.3f ms\n", lateness.p50, lateness.p99, lateness.max);

        // The same for a SCHED_FIFO thread: the floor for the sender's own wake-ups.
        Percentiles fifo;
        std::thread ([&] { makeRealtime (10); fifo = percentilesMs (measureWakeUpLateness (5'000'000, 3.0)); }).join();
        std::printf ("wake-up lateness of a SCHED_FIFO thread, the same way: p50 %.3f ms p99 %.3f ms max %.3f ms\n",
                     fifo.p50, fifo.p99, fifo.max);
    }

    for (int block : { 256, 1024, 2048 })
    {
        const auto r = run (block, seconds, realtimeSender, realtimeAudio);
        std::printf ("block %d: timed p50 %.3f ms p99 %.3f ms max %.3f ms | immediate p50 %.3f ms p99 %.3f ms max %.3f ms\n",
                     block, r.timed.p50, r.timed.p99, r.timed.max, r.immediate.p50, r.immediate.p99, r.immediate.max);
        std::printf ("  %zu messages measured; sender thread %s, audio thread %s; callback lateness p50 %.3f p99 %.3f max %.3f ms; "
                     "late %lld, queue full %lld, clock restarts %lld\n",
                     r.messages, r.realtime ? "SCHED_FIFO" : "normal priority", realtimeAudio ? "SCHED_FIFO" : "normal priority",
                     r.callbackLateness.p50, r.callbackLateness.p99, r.callbackLateness.max,
                     (long long) r.counters.late, (long long) r.counters.queueFull, (long long) r.counters.clockRestarts);
        std::printf ("  timed error parts: due time off ideal p50 %.3f p99 %.3f max %.3f ms; sent after due p50 %.3f p99 %.3f max %.3f ms; "
                     "signed median %.3f ms\n",
                     r.dueError.p50, r.dueError.p99, r.dueError.max, r.sendLateness.p50, r.sendLateness.p99, r.sendLateness.max,
                     r.timedSignedMedianMs);
        std::printf ("  a SCHED_FIFO probe waking every 1 ms meanwhile was late by p50 %.3f p99 %.3f max %.3f ms\n",
                     r.probe.p50, r.probe.p99, r.probe.max);
        std::fflush (stdout);
    }
    return 0;
}
