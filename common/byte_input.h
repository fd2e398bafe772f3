#pragma once

#include <cstdio>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

// The programs read one byte at a time and never share a stream between
// threads, so they skip the per-call lock where the platform allows it.
inline int readByte(std::FILE *in)
{
#if defined(_POSIX_THREAD_SAFE_FUNCTIONS) && _POSIX_THREAD_SAFE_FUNCTIONS > 0
    return getc_unlocked(in);
#else
    return std::getc(in);
#endif
}
