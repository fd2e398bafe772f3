// The floor of the large runs: reads standard input 64 KiB at a time, as
// the programs do, and does nothing with it.
#include <unistd.h>

int main()
{
    static char buffer[65536];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
