#pragma once

#include <cstdio>
#include <cstdlib>

// Stops the fuzzer with the failed invariant when a condition does not hold, in every build type.
#define IRKA_FUZZ_CHECK(condition)                                                                 \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
