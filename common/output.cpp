#include "output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>

// Why the last write failed. The C library reports a pipe whose reader has
// gone as EINVAL; the system's own error says what happened.
static int systemWriteError(int error)
{
    if (error != 0 && error != EINVAL)
        return error;
    switch (GetLastError()) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_SUCCESS:
        return error;
    default:
        return error != 0 ? error : EIO;
    }
}

// No reason left from before, so that the next failed write's is its own.
static void clearWriteError()
{
    errno = 0;
    SetLastError(ERROR_SUCCESS);
}

// The console standard output shows, or nullptr when it is a file or a pipe.
static HANDLE outputConsole()
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// What the stream holds goes first, so that the screen keeps the order.
static bool writeToConsole(HANDLE console, const char *text, int *error)
{
    if (!handOverOutput(stdout, error))
        return false;
    wchar_t letters[512];
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, letters, 512) - 1;
    for (int written = 0; written < length;) {
        DWORD count = 0;
        clearWriteError();
        if (!WriteConsoleW(console, letters + written, static_cast<DWORD>(length - written), &count, nullptr)) {
            *error = systemWriteError(0);
            return false;
        }
        written += static_cast<int>(count);
    }
    return true;
}
#else
static int systemWriteError(int error)
{
    return error;
}

static void clearWriteError()
{
    errno = 0;
}
#endif

void holdOutput()
{
    // More than any program writes between two hand-overs.
    std::setvbuf(stdout, nullptr, _IOFBF, 4096);
    clearWriteError();
}

// A write may fail inside any output call, not only in the flush, so the
// reasons are cleared after each hand-over that succeeded, not before one.
bool handOverOutput(std::FILE *out, int *error)
{
    if (std::fflush(out) == 0 && !std::ferror(out)) {
        clearWriteError();
        return true;
    }
    *error = systemWriteError(errno);
    return false;
}

bool printText(int *error, const char *format, ...)
{
    std::va_list values;
    va_start(values, format);
#if defined(_WIN32)
    if (const HANDLE console = outputConsole()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, values);
        va_end(values);
        return writeToConsole(console, text, error);
    }
#endif
    std::vprintf(format, values);
    va_end(values);
    (void)error;
    return true;
}

void reportError(const char *program, const char *message, int error)
{
    if (error != 0)
        std::fprintf(stderr, "%s: %s: %s\n", program, message, std::strerror(error));
    else
        std::fprintf(stderr, "%s: %s\n", program, message);
}

int finishOutput(const char *program, int status)
{
    int error = 0;
    bool lost = !handOverOutput(stdout, &error);
    // Some failures show only when the descriptor is closed; a hand-over
    // that succeeded has cleared the reasons before it.
    if (std::fclose(stdout) != 0 && !lost) {
        lost = true;
        error = systemWriteError(errno);
    }
    return lost ? failOutput(program, error) : status;
}

int failOutput(const char *program, int error)
{
    reportError(program, "cannot write standard output", error);
    return 1;
}

int finishWithError(const char *program, const char *message, int error)
{
    finishOutput(program, 1);
    reportError(program, message, error);
    return 1;
}
