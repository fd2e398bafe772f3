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
// none or the platform does not tell.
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

// The next piece of `in` to look at: the bytes it holds buffered, or else one
// byte read the ordinary way, which also refills the buffer and is stored in
// `one`. Returns its length, 0 at the end of input.
inline std::size_t nextPiece(std::FILE *in, const unsigned char **bytes, unsigned char *one)
{
    if (const std::size_t count = bufferedBytes(in, bytes))
        return count;
    const int c = readByte(in);
    if (c == EOF)
        return 0;
    *one = static_cast<unsigned char>(c);
    *bytes = one;
    return 1;
}

// Marks the first `used` bytes (at least one) of a piece from nextPiece as
// read, moving the read position as that many getc calls would.
inline void usePiece(std::FILE *in, const unsigned char *bytes, const unsigned char *one, std::size_t used)
{
#if defined(__GLIBC__)
    if (bytes != one)
        in->_IO_read_ptr += used;
#else
    (void)in;
    (void)bytes;
    (void)one;
    (void)used;
#endif
}

// Reads from a pipe then come in larger pieces; a terminal still gives a
// line at a time. Takes effect only before the first read of standard input.
inline void useLargeInputBuffer()
{
    static char buffer[65536];
    static bool done = false;
    if (!done)
        std::setvbuf(stdin, buffer, _IOFBF, sizeof buffer);
    done = true;
}
