#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int finishOutput(int status)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    // A failure of an earlier flush leaves only the error flag behind.
    if (errno != 0)
        std::fprintf(stderr, "cannot write standard output: %s\n", std::strerror(errno));
    else
        std::fputs("cannot write standard output\n", stderr);
    return 1;
}
