/*
 * Runs the caller's step in a loop on one worker thread, sleeping on a semaphore between passes
 * until the time the step returned. A post from wake or stop ends the sleep early.
 */
#include "SenderThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace KelStandalone
{
SenderThread::SenderThread() { sem_init (&wakeUp, 0, 0); }

SenderThread::~SenderThread()
{
    // Joins the worker first, as it may still be waiting on the semaphore.
    stop();
    sem_destroy (&wakeUp);
}

void SenderThread::start (SenderClock& clock, Step step, int priorityBelowMax, bool realtimeWanted)
{
    if (worker.joinable())
        return;
    exitRequested.store (false);
    worker = std::thread ([this, &clock, step = std::move (step), priorityBelowMax, realtimeWanted] {
        run (clock, step, priorityBelowMax, realtimeWanted);
    });
}

void SenderThread::stop()
{
    if (! worker.joinable())
        return;
    exitRequested.store (true);
    // Posted after the flag is set, so the woken worker sees it and the join need not wait out the
    // sleep.
    sem_post (&wakeUp);
    worker.join();
}

void SenderThread::run (SenderClock& clock, const Step& step, int priorityBelowMax, bool realtimeWanted)
{
    // Each wake does a few microseconds of work, and its timing is the whole point.
    sched_param param {};
    param.sched_priority = std::max (1, sched_get_priority_max (SCHED_FIFO) - priorityBelowMax);
    realtime.store (realtimeWanted && pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0);
    prctl (PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    while (! exitRequested.load())
        waitUntil (clock, step (clock.nowNs()));
}

void SenderThread::waitUntil (SenderClock& clock, int64_t dueNs)
{
    // A step returning INT64_MAX (nothing pending) thus sleeps 100 ms.
    const int64_t until = std::min (dueNs, clock.nowNs() + longestSleepNs);
    timespec ts {};
    ts.tv_sec = (time_t) (until / 1'000'000'000);
    ts.tv_nsec = (long) (until % 1'000'000'000);
    // The deadline is absolute, so retrying after a signal does not lengthen the sleep.
    while (sem_clockwait (&wakeUp, CLOCK_MONOTONIC, &ts) != 0 && errno == EINTR)
    {
    }
}
}   // namespace KelStandalone
