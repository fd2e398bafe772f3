#include "input.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

void openReader(InputReader *in, int descriptor, unsigned char *buffer, std::size_t capacity)
{
    *in = InputReader{descriptor, buffer, capacity, 0, 0, false, 0};
}

void openStandardInput(InputReader *in, unsigned char *buffer, std::size_t capacity)
{
    // On Windows descriptor 0 stays in text mode: CR LF arrives as a line
    // feed and Ctrl-Z ends the input, as getchar would show them.
    openReader(in, 0, buffer, capacity);
}

static long readSome(int descriptor, unsigned char *buffer, std::size_t capacity)
{
#if defined(_WIN32)
    return _read(descriptor, buffer, static_cast<unsigned>(capacity));
#else
    return static_cast<long>(::read(descriptor, buffer, capacity));
#endif
}

// Why the last read failed. The Windows C library calls a handle that gives
// no bytes at all (none, or one that cannot be read, as wine hands over a
// closed standard input) an invalid argument; POSIX calls a descriptor not
// open for reading a bad one, and so does the system's own error.
static int readError()
{
#if defined(_WIN32)
    const DWORD systemError = GetLastError();
    if (errno == EINVAL && (systemError == ERROR_INVALID_HANDLE || systemError == ERROR_INVALID_FUNCTION))
        return EBADF;
#endif
    return errno;
}

bool refillReader(InputReader *in)
{
    if (in->ended || in->error != 0)
        return false;
    for (;;) {
        const long count = readSome(in->descriptor, in->buffer, in->capacity);
        if (count > 0) {
            in->next = 0;
            in->end = static_cast<std::size_t>(count);
            return true;
        }
        if (count == 0) {
            in->ended = true;
            return false;
        }
        if (errno != EINTR) {
            in->error = readError();
            return false;
        }
    }
}

ReadStop skipThroughLineFeed(InputReader *in)
{
    const unsigned char *bytes;
    while (const std::size_t count = bufferedBytes(in, &bytes)) {
        if (const void *lineFeed = std::memchr(bytes, '\n', count)) {
            takeBytes(in, static_cast<std::size_t>(static_cast<const unsigned char *>(lineFeed) - bytes) + 1);
            return ReadStop::Found;
        }
        takeBytes(in, count);
    }
    return whyNoByte(in);
}

void giveBackUnread(InputReader *in)
{
#if !defined(_WIN32)
    // Only a regular file can be repositioned; lseek "succeeds" on some
    // devices without doing anything, so the kind is checked, not the result.
    struct stat status;
    const std::size_t unread = in->end - in->next;
    if (unread == 0 || ::fstat(in->descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    if (::lseek(in->descriptor, -static_cast<off_t>(unread), SEEK_CUR) >= 0)
        in->next = in->end;
#else
    // Text mode changes the byte count, so no offset would be right.
    (void)in;
#endif
}
