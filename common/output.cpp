#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void reportError(const char *program, const char *message, int error)
{
    if (error != 0)
        std::fprintf(stderr, "%s: %s: %s\n", program, message, std::strerror(error));
    else
        std::fprintf(stderr, "%s: %s\n", program, message);
}

int finishOutput(const char *program, int status)
{
    bool lost = false;
    int error = 0;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        lost = true;
        // After an earlier failed flush only the error flag is left, not why.
        error = errno;
    }
    // Some failures show only when the descriptor is closed.
    errno = 0;
    if (std::fclose(stdout) != 0) {
        lost = true;
        if (error == 0)
            error = errno;
    }
    if (!lost)
        return status;
    reportError(program, "cannot write standard output", error);
    return 1;
}

int finishWithError(const char *program, const char *message, int error)
{
    finishOutput(program, 1);
    reportError(program, message, error);
    return 1;
}
