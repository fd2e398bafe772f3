// Reads characters up to the first q or Q and prints the share of vowels
// among them.
#include <cctype>
#include <climits>
#include <cstdio>

#include "byte_input.h"
#include "output.h"

int main()
{
    const char vowels[] = {'a', 'e', 'i', 'o', 'u'};
    const int vowelTableLength = 5;
    int characterCount = 0;
    int vowelCount = 0;

    std::puts("Adj meg karaktereket:");
    std::fflush(stdout);

    // Input may end before the q; the counts stop short of int's limit.
    for (int c; characterCount < INT_MAX && (c = readByte(stdin)) != EOF;) {
        const char current = static_cast<char>(c);
        for (int i = 0; i < vowelTableLength; ++i)
            if (vowels[i] == std::tolower(static_cast<unsigned char>(current)))
                ++vowelCount;
        ++characterCount;
        if (current == 'q' || current == 'Q')
            break;
    }

    if (characterCount == 0)
        return finishOutput(1);
    // "ó" as its two UTF-8 bytes, whatever the compiler's character set.
    std::printf("A maganhangz\xC3\xB3k aranya (%d/%d): %.2lf %%", vowelCount, characterCount,
                static_cast<double>(vowelCount) / static_cast<double>(characterCount) * 100.0);
    if (characterCount == INT_MAX) {
        std::fputs("\nvowel_ratio: stopped after 2147483647 characters without a q\n", stderr);
        return finishOutput(1);
    }
    return finishOutput(0);
}
