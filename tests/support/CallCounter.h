#pragma once

// Counts the heap allocations and mutex locks made by the calling thread, and the
// allocations and frees it makes while it holds one watched mutex. A test binary that
// links tachyframe_call_counter gets malloc & co. and pthread_mutex_lock/_unlock
// replaced (forwarding to the real ones). Under AddressSanitizer, whose allocator must
// stay in charge, allocations and frees are counted through the sanitizer's hooks.

#if defined(__SANITIZE_ADDRESS__)
 #define TACHYFRAME_UNDER_ASAN 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define TACHYFRAME_UNDER_ASAN 1
 #endif
#endif

namespace callcounter
{
// What the thread counted since its last CountScope began.
extern thread_local long allocations;
extern thread_local long locks;

// What the thread did with the watched mutex since its WatchScope began.
extern thread_local long watchedAcquisitions;
extern thread_local long allocationsWhileHeld;
extern thread_local long freesWhileHeld;

// Counts this thread's allocations and locks from zero while it lives.
struct CountScope
{
    CountScope();
    ~CountScope();
    CountScope (const CountScope&) = delete;
    CountScope& operator= (const CountScope&) = delete;
};

// Watches one mutex (a pthread_mutex_t, or what wraps one at its start, such as a
// juce::CriticalSection) on this thread while it lives.
struct WatchScope
{
    explicit WatchScope (const void* mutex);
    ~WatchScope();
    WatchScope (const WatchScope&) = delete;
    WatchScope& operator= (const WatchScope&) = delete;
};
}   // namespace callcounter
