#pragma once

// The thread of a timed sender (the MIDI Time Code's, the network timecode's): it runs
// the sender's step with the clock's time and sleeps until the time the step returns,
// or until woken. Real-time scheduling (SCHED_FIFO) where the system grants it and it
// is wanted, a normal thread otherwise (which only widens the timing error); no timer
// slack, which would add up to 50 us to every wake.
//
// Threads: start and stop on the message thread; wake from any thread, the audio
// thread too (a semaphore post: it never blocks, allocates or locks).

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace KelStandalone
{
// The monotonic clock a sender's due times are on.
struct SenderClock
{
    virtual ~SenderClock() = default;
    virtual int64_t nowNs() noexcept = 0;
};

class SenderThread
{
public:
    // Given the clock's time, sends what is due and returns when to run again.
    using Step = std::function<int64_t (int64_t nowNs)>;

    SenderThread();
    ~SenderThread();   // stops

    // Starts the thread (if it is not running) at priorityBelowMax under the highest
    // SCHED_FIFO priority when realtimeWanted. Its clock must be CLOCK_MONOTONIC's
    // time, or the step must be ready to be run early.
    void start (SenderClock& clock, Step step, int priorityBelowMax, bool realtimeWanted);
    void stop();
    void wake() noexcept { sem_post (&wakeUp); }

    bool isRunning() const noexcept { return worker.joinable(); }
    bool isRealtime() const noexcept { return realtime.load(); }

    // With nothing due sooner the thread still looks in this often, so a lost wake
    // costs no more than that.
    static constexpr int64_t longestSleepNs = 100'000'000;

private:
    void run (SenderClock& clock, const Step& step, int priorityBelowMax, bool realtimeWanted);
    void waitUntil (SenderClock& clock, int64_t dueNs);

    sem_t wakeUp;
    std::atomic<bool> exitRequested { false };
    std::atomic<bool> realtime { false };
    std::thread worker;
};
}   // namespace KelStandalone
