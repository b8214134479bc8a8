/*
 * Interposes the allocator and the pthread lock functions: each replacement updates the calling
 * thread's counters and forwards to the real function. A CountScope turns on the plain totals. A
 * WatchScope names a mutex whose locks and unlocks move a depth, and allocations and frees made
 * while that depth is above zero are counted separately. All the counting state is thread-local,
 * so a scope sees only its own thread's calls.
 */
#include "CallCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if TACHYFRAME_UNDER_ASAN
// From the sanitizer runtime (declared here: gcc installs no sanitizer headers).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));
#else
// glibc's own entry points can be called directly, where finding the real malloc through dlsym
// could allocate and re-enter the replacement.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);
#endif

namespace callcounter
{
thread_local long allocations = 0;
thread_local long locks = 0;
thread_local long watchedAcquisitions = 0;
thread_local long allocationsWhileHeld = 0;
thread_local long freesWhileHeld = 0;

namespace
{
thread_local bool counting = false;
thread_local const void* watchedMutex = nullptr;
thread_local int watchedDepth = 0;

inline void countAllocation()
{
    if (counting)
        ++allocations;
    if (watchedDepth > 0)
        ++allocationsWhileHeld;
}

inline void countFree (const volatile void* p)
{
    if (p != nullptr && watchedDepth > 0)
        ++freesWhileHeld;
}
}   // namespace

CountScope::CountScope()
{
    allocations = 0;
    locks = 0;
    counting = true;
}

// One flag serves the thread, so the end of an inner scope also ends the counting of an outer one.
CountScope::~CountScope() { counting = false; }

WatchScope::WatchScope (const void* mutex)
{
    // Clears any depth left by an earlier scope, whose end resets only watchedMutex. A mutex
    // already held at this point does not count as held.
    watchedDepth = 0;
    watchedAcquisitions = allocationsWhileHeld = freesWhileHeld = 0;
    watchedMutex = mutex;
}

WatchScope::~WatchScope() { watchedMutex = nullptr; }
}   // namespace callcounter

using callcounter::countAllocation;
using callcounter::countFree;

#if TACHYFRAME_UNDER_ASAN
namespace
{
void onMalloc (const volatile void*, size_t) { countAllocation(); }
void onFree (const volatile void* p) { countFree (p); }
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
}   // namespace
#endif

extern "C"
{
#if ! TACHYFRAME_UNDER_ASAN
void* malloc (size_t n) noexcept
{
    countAllocation();
    return __libc_malloc (n);
}

void* calloc (size_t a, size_t b) noexcept
{
    countAllocation();
    return __libc_calloc (a, b);
}

void* realloc (void* p, size_t n) noexcept
{
    // One call counts as one allocation whatever the size does, and never as a free.
    countAllocation();
    return __libc_realloc (p, n);
}

void free (void* p) noexcept
{
    countFree (p);
    __libc_free (p);
}

int posix_memalign (void** out, size_t alignment, size_t n) noexcept
{
    countAllocation();
    *out = __libc_memalign (alignment, n);
    return *out != nullptr ? 0 : ENOMEM;
}

void* aligned_alloc (size_t alignment, size_t n) noexcept
{
    countAllocation();
    return __libc_memalign (alignment, n);
}
#endif

int pthread_mutex_lock (pthread_mutex_t* m)
{
    using LockFn = int (*) (pthread_mutex_t*);
    // RTLD_NEXT skips this definition and finds the next one; a plain lookup could return this
    // function and recurse.
    static LockFn real = reinterpret_cast<LockFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (callcounter::counting)
        ++callcounter::locks;
    const int result = real (m);
    if (result == 0 && callcounter::watchedMutex != nullptr && m == callcounter::watchedMutex)
    {
        ++callcounter::watchedDepth;
        ++callcounter::watchedAcquisitions;
    }
    return result;
}

int pthread_mutex_unlock (pthread_mutex_t* m)
{
    using UnlockFn = int (*) (pthread_mutex_t*);
    static UnlockFn real = reinterpret_cast<UnlockFn> (dlsym (RTLD_NEXT, "pthread_mutex_unlock"));
    // The depth check ignores the unlock of a mutex locked before the scope began, which would
    // otherwise take the depth to -1.
    if (callcounter::watchedMutex != nullptr && m == callcounter::watchedMutex && callcounter::watchedDepth > 0)
        --callcounter::watchedDepth;
    return real (m);
}
}
