#pragma once

// Fuzz input as a stdio stream, with a buffer size the input picks, so that
// refills and pushed-back bytes meet the buffer's edges.

#include <cstddef>
#include <cstdio>
#include <string>

inline std::FILE *openInput(std::string &bytes, unsigned char sizeChoice, char *buffer,
                            std::size_t bufferSize)
{
    static const std::size_t sizes[] = {1, 2, 3, 5, 16, 64, 4096};
    std::FILE *in = fmemopen(bytes.data(), bytes.size(), "r");
    if (in == nullptr)
        std::abort();
    std::size_t size = sizes[sizeChoice % (sizeof sizes / sizeof sizes[0])];
    if (size > bufferSize)
        size = bufferSize;
    std::setvbuf(in, buffer, _IOFBF, size);
    return in;
}

inline void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
