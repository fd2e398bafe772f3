#pragma once

// Fixed draws for a real run: the programs seed rand with the time, so a
// run whose time() is pinned to a chosen second (harness::Options::
// pinnedTime) draws what srand of that second gives. The search runs the C
// library's own generator here.

#include <cstdlib>
#include <functional>

#include "harness.h"

// The second that the exact-run tables of the drawing programs pin.
inline constexpr long tableSecond = 1700000000;

inline harness::Options pinnedAt(long second)
{
    harness::Options options;
    options.pinnedTime = second;
    return options;
}

// Starts rand() where a program started at that second starts it.
inline void seedAt(long second)
{
    std::srand(static_cast<unsigned>(second));
}

// The first second from a fixed start whose seed makes `wanted` hold, or -1.
// `wanted` draws with rand() as the program would.
inline long findSecond(const std::function<bool()> &wanted)
{
    const long start = 1600000000;
    for (long second = start; second < start + 20000000; ++second) {
        seedAt(second);
        if (wanted())
            return second;
    }
    return -1;
}
