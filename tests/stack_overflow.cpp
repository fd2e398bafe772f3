// For the WebAssembly build's runtime: a program that reads one byte, says
// so, and then goes as many 64 KiB frames deep as the byte's value, which
// for a letter overflows the 1 MiB stack. The run must end in a trap that the
// runtime reports, not go on over corrupted data.
#include <cstdio>

#include <unistd.h>

// Each frame's array is used after the call below it, at a place that the
// call decides, so that no compiler can drop it or turn the calls into a loop.
static int deeper(int depth)
{
    volatile char frame[65536];
    frame[depth & 0xFFFF] = 1;
    const int below = depth > 0 ? deeper(depth - 1) : 0;
    return below + frame[(below + depth) & 0xFFFF];
}

int main()
{
    char byte;
    if (read(0, &byte, 1) != 1)
        return 1;
    std::puts("deeper");
    std::fflush(stdout);
    return deeper(static_cast<unsigned char>(byte));
}
