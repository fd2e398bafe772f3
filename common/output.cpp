#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void holdOutput()
{
    // More than any program writes between two hand-overs.
    std::setvbuf(stdout, nullptr, _IOFBF, 4096);
}

bool handOverOutput(std::FILE *out, int *error)
{
    errno = 0;
    if (std::fflush(out) == 0 && !std::ferror(out))
        return true;
    *error = errno;
    return false;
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
    // Some failures show only when the descriptor is closed.
    errno = 0;
    if (std::fclose(stdout) != 0 && !lost) {
        lost = true;
        error = errno;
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
