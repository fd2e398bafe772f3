#pragma once

// Reading standard input a byte at a time, fast, and telling the end of
// input from a read error. The programs never share a stream between
// threads, so they skip the per-call lock where the C library allows it.
//
// Large inputs are taken in pieces. The portable way reads them with fgets,
// which finds a line feed in bulk. On glibc the pieces are instead the bytes
// the stream already holds: that reaches into glibc's own stream fields,
// which no public interface offers, and is an acceleration only;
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

// Input is taken a piece at a time: nextPiece gives bytes to look at,
// usePiece marks how many of them were needed. `scratch` is the caller's,
// pieceScratchSize bytes, prepared once with prepareScratch.
inline constexpr std::size_t pieceScratchSize = 4096;

inline void prepareScratch(char *scratch)
{
#if KONZOL_GLIBC_BUFFER
    // Only ever one byte is stored there.
    (void)scratch;
#else
    // The portable path tells a piece's length by where these line feeds
    // start, since a piece may hold NUL bytes.
    std::memset(scratch, '\n', pieceScratchSize);
#endif
}

// The next piece of `in`, at most `limit` bytes (at least 1): its length, 0
// at the end of input or on an error (whyNoByte tells which).
inline std::size_t nextPiece(std::FILE *in, char *scratch, const unsigned char **bytes,
                             std::size_t limit)
{
#if KONZOL_GLIBC_BUFFER
    // The bytes the stream holds buffered (glibc's own fields), or else one
    // byte the ordinary way, which also refills the buffer.
    if (const std::size_t count = static_cast<std::size_t>(in->_IO_read_end - in->_IO_read_ptr)) {
        *bytes = reinterpret_cast<const unsigned char *>(in->_IO_read_ptr);
        return count < limit ? count : limit;
    }
    const int c = readByte(in);
    if (c == EOF)
        return 0;
    scratch[0] = static_cast<char>(c);
    *bytes = reinterpret_cast<const unsigned char *>(scratch);
    return 1;
#else
    // Up to a line feed, in bulk. Beyond what fgets stores (the bytes and a
    // NUL), the scratch space holds line feeds: a line feed followed by a
    // NUL ends a line; otherwise the first of the fill follows the NUL.
    const int size = static_cast<int>(limit < pieceScratchSize - 1 ? limit + 1 : pieceScratchSize);
    if (std::fgets(scratch, size, in) == nullptr || std::ferror(in))
        return 0;
    *bytes = reinterpret_cast<const unsigned char *>(scratch);
    const void *found = std::memchr(scratch, '\n', static_cast<std::size_t>(size));
    if (found == nullptr)
        return static_cast<std::size_t>(size) - 1;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char *>(found) - scratch);
    return at + 1 < static_cast<std::size_t>(size) && scratch[at + 1] == '\0' ? at + 1 : at - 1;
#endif
}

// Marks the first `used` bytes (at least one) of a piece of `count` bytes as
// read, as that many getc calls would.
inline void usePiece(std::FILE *in, char *scratch, const unsigned char *bytes, std::size_t count,
                     std::size_t used)
{
#if KONZOL_GLIBC_BUFFER
    (void)count;
    if (bytes != reinterpret_cast<const unsigned char *>(scratch))
        in->_IO_read_ptr += used;
#else
    (void)bytes;
    std::memset(scratch, '\n', count + 1);
#if !defined(_WIN32)
    // What was read beyond the bytes needed goes back where input can be
    // repositioned (a file); from a pipe or a terminal it is gone, as read
    // ahead into any buffer would be. On Windows, text mode changes the
    // byte count, so nothing can be given back.
    if (used < count)
        std::fseek(in, -static_cast<long>(count - used), SEEK_CUR);
#else
    (void)in;
    (void)used;
#endif
#endif
}

// Reads up to and including the next line feed; a line may be of any length
// and takes no memory.
inline ReadStop skipThroughLineFeed(std::FILE *in)
{
    char scratch[pieceScratchSize];
    prepareScratch(scratch);
    const unsigned char *bytes;
    while (const std::size_t count = nextPiece(in, scratch, &bytes, pieceScratchSize)) {
        const void *lineFeed = std::memchr(bytes, '\n', count);
        usePiece(in, scratch, bytes, count,
                 lineFeed ? static_cast<std::size_t>(static_cast<const unsigned char *>(lineFeed) - bytes) + 1
                          : count);
        if (lineFeed)
            return ReadStop::Found;
    }
    return whyNoByte(in);
}

// Reads from a pipe then come in larger pieces; a terminal still gives a
// line at a time. Called once, before the first read of standard input.
inline void useLargeInputBuffer()
{
    static char buffer[65536];
    std::setvbuf(stdin, buffer, _IOFBF, sizeof buffer);
}
