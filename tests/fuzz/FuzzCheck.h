#pragma once

// A property a fuzz target asserts about the code under test. A failed check aborts,
// so libFuzzer keeps the input as a crash and the replay test fails on it, in every
// build (NDEBUG or not).

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do                                                                                             \
    {                                                                                              \
        if (! (condition))                                                                         \
        {                                                                                          \
            std::fprintf (stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);    \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
