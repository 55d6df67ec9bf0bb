#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant must stop the run whatever the build type, so that
// libFuzzer keeps the input and the replay test fails; assert() would be
// compiled out of optimised fuzz builds.
#define FUZZ_CHECK(condition, what)                                                                                    \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, what);                           \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
