// Writes benchmark input to standard output without holding it: a block
// made once, written over and over.
//   bench_stream random N          N random bytes, none of them q or Q
//   bench_stream letters N SUFFIX  N letters, then SUFFIX
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "random") != 0 && std::strcmp(argv[1], "letters") != 0)) {
        std::fputs("usage: bench_stream random|letters BYTES [SUFFIX]\n", stderr);
        return 2;
    }
    static unsigned char block[1 << 20];
    const bool random = std::strcmp(argv[1], "random") == 0;
    unsigned state = 2463534242u;
    const char letters[] = "abcdefghijklmnoprstuvwxyz";
    for (std::size_t i = 0; i < sizeof block; ++i) {
        unsigned char &byte = block[i];
        if (!random) {
            byte = static_cast<unsigned char>(letters[i % (sizeof letters - 1)]);
            continue;
        }
        do {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<unsigned char>(state >> 24);
        } while (byte == 'q' || byte == 'Q');
    }
    long long left = std::atoll(argv[2]);
    while (left > 0) {
        const std::size_t size = left < static_cast<long long>(sizeof block) ? static_cast<std::size_t>(left) : sizeof block;
        const ssize_t written = write(1, block, size);
        if (written <= 0)
            return 1;
        left -= written;
    }
    if (argc > 3) {
        const std::size_t length = std::strlen(argv[3]);
        if (write(1, argv[3], length) != static_cast<ssize_t>(length))
            return 1;
    }
    return 0;
}
