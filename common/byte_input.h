#pragma once

// Reading standard input a byte at a time, fast, and telling the end of
// input from a read error. The programs never share a stream between
// threads, so they skip the per-call lock where the C library allows it.
//
// On glibc the bytes a stream already holds may also be taken in one go
// (bufferedBytes, useBufferedBytes). That reaches into glibc's own stream
// fields, which no public interface offers; it is an acceleration only, and
// KONZOL_PORTABLE_INPUT turns it off so that the portable path is built and
// tested on glibc too.

#include <cstddef>
#include <cstdio>
#include <cstring>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

#if defined(__GLIBC__) && !defined(KONZOL_PORTABLE_INPUT)
#define KONZOL_GLIBC_BUFFER 1
#endif

// Why a read stopped: at what it was looking for, at the end of input, or on
// a read error, whose errno the caller takes at once.
enum class ReadStop { Found, EndOfInput, Error };

inline int readByte(std::FILE *in)
{
#if defined(_WIN32)
    return _getc_nolock(in);
#elif defined(_POSIX_THREAD_SAFE_FUNCTIONS) && _POSIX_THREAD_SAFE_FUNCTIONS > 0
    return getc_unlocked(in);
#else
    return std::getc(in);
#endif
}

// After readByte gave EOF: was it the end, or an error?
inline ReadStop whyNoByte(std::FILE *in)
{
    return std::ferror(in) ? ReadStop::Error : ReadStop::EndOfInput;
}

// Before a read that may wait for the user, whatever the program wrote must
// be on the screen. Every reading routine is called right after this and
// writes nothing itself, so no prompt or message waits unseen behind a read.
inline void handOverOutput(std::FILE *out)
{
    std::fflush(out);
}

// How many bytes `in` holds buffered, and where they start; always 0 where
// the C library does not tell.
inline std::size_t bufferedBytes(std::FILE *in, const unsigned char **start)
{
#if KONZOL_GLIBC_BUFFER
    *start = reinterpret_cast<const unsigned char *>(in->_IO_read_ptr);
    return static_cast<std::size_t>(in->_IO_read_end - in->_IO_read_ptr);
#else
    (void)in;
    *start = nullptr;
    return 0;
#endif
}

// Marks the first `used` of the bytes from bufferedBytes as read, moving the
// read position exactly as that many getc calls would.
inline void useBufferedBytes(std::FILE *in, std::size_t used)
{
#if KONZOL_GLIBC_BUFFER
    in->_IO_read_ptr += used;
#else
    (void)in;
    (void)used;
#endif
}

// Reads up to and including the next line feed; a line may be of any length
// and takes no memory.
inline ReadStop skipThroughLineFeed(std::FILE *in)
{
#if KONZOL_GLIBC_BUFFER
    for (;;) {
        const unsigned char *bytes;
        if (const std::size_t count = bufferedBytes(in, &bytes)) {
            const void *lineFeed = std::memchr(bytes, '\n', count);
            useBufferedBytes(in, lineFeed ? static_cast<std::size_t>(static_cast<const unsigned char *>(lineFeed) - bytes) + 1
                                          : count);
            if (lineFeed)
                return ReadStop::Found;
        }
        // Nothing buffered: one byte the ordinary way, which refills the buffer.
        const int c = readByte(in);
        if (c == EOF)
            return whyNoByte(in);
        if (c == '\n')
            return ReadStop::Found;
    }
#else
    // fgets stops after the line feed and finds it in bulk. The line may hold
    // NUL bytes, so its end is not found by length: no line feed was in the
    // buffer before, so one found there is the one just read.
    char piece[4096];
    std::memset(piece, 0, sizeof piece);
    while (std::fgets(piece, sizeof piece, in) != nullptr && !std::ferror(in))
        if (std::memchr(piece, '\n', sizeof piece - 1) != nullptr)
            return ReadStop::Found;
    return whyNoByte(in);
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
