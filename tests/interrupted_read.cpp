// Loaded into a program under test with LD_PRELOAD: every other read of
// standard input fails with EINTR before it starts, as when a signal
// arrives, and each one is counted in the file KONZOL_INTERRUPTED_READS
// names, so the test knows they happened. Only the tests set it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

extern "C" ssize_t read(int descriptor, void *buffer, size_t count)
{
    using Read = ssize_t (*)(int, void *, size_t);
    static const Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    static int calls = 0;
    if (descriptor == 0 && calls++ % 2 == 0) {
        if (const char *log = std::getenv("KONZOL_INTERRUPTED_READS"))
            if (std::FILE *file = std::fopen(log, "a")) {
                std::fputs("EINTR\n", file);
                std::fclose(file);
            }
        errno = EINTR;
        return -1;
    }
    return next(descriptor, buffer, count);
}
