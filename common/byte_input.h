#pragma once

// Reading standard input byte by byte, fast. The programs never share a
// stream between threads, so they skip the per-call lock where the platform
// allows it; on glibc they may also take the bytes the stream has already
// buffered in one go, which moves the read position exactly as the same
// number of getc calls would.

#include <cstddef>
#include <cstdio>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

inline int readByte(std::FILE *in)
{
#if defined(_POSIX_THREAD_SAFE_FUNCTIONS) && _POSIX_THREAD_SAFE_FUNCTIONS > 0
    return getc_unlocked(in);
#else
    return std::getc(in);
#endif
}

// How many bytes `in` holds buffered, and where they start; 0 when it holds
// none or the platform does not tell. Fill the buffer with readByte.
inline std::size_t bufferedBytes(std::FILE *in, const unsigned char **start)
{
#if defined(__GLIBC__)
    *start = reinterpret_cast<const unsigned char *>(in->_IO_read_ptr);
    return static_cast<std::size_t>(in->_IO_read_end - in->_IO_read_ptr);
#else
    (void)in;
    *start = nullptr;
    return 0;
#endif
}

// Takes `count` of the bytes bufferedBytes reported, as reading them would.
inline void takeBuffered(std::FILE *in, std::size_t count)
{
#if defined(__GLIBC__)
    in->_IO_read_ptr += count;
#else
    (void)in;
    (void)count;
#endif
}
