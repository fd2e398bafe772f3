// Reads characters up to the first q or Q and prints the share of vowels
// among them.
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "byte_input.h"
#include "output.h"

static void tabulateVowels(int matches[256]);
static bool countUntilQ(std::FILE *in, const int matches[256], int *characterCount, int *vowelCount);
static std::size_t lengthThroughQ(const unsigned char *bytes, std::size_t count);

int main()
{
    int matches[256];
    int characterCount = 0;
    int vowelCount = 0;
    useLargeInputBuffer();
    tabulateVowels(matches);
    std::puts("Adj meg karaktereket:");
    std::fflush(stdout);

    // Input may end before a q: the counts so far are still an answer.
    const bool endedAtQ = countUntilQ(stdin, matches, &characterCount, &vowelCount);
    if (characterCount == 0)
        return finishOutput(1);
    // "ó" as its two UTF-8 bytes, whatever the compiler's character set.
    std::printf("A maganhangz\xC3\xB3k aranya (%d/%d): %.2lf %%", vowelCount, characterCount,
                static_cast<double>(vowelCount) / static_cast<double>(characterCount) * 100.0);
    if (!endedAtQ && characterCount == INT_MAX) {
        std::fputs("vowel_ratio: stopped after 2147483647 characters without a q\n", stderr);
        return finishOutput(1);
    }
    return finishOutput(0);
}

// For each byte value, how many entries of the vowel table equal tolower of
// it: the five comparisons, made once per value instead of once per byte.
static void tabulateVowels(int matches[256])
{
    const char vowels[] = {'a', 'e', 'i', 'o', 'u'};
    const int vowelTableLength = 5;
    for (int byte = 0; byte < 256; ++byte) {
        matches[byte] = 0;
        for (int i = 0; i < vowelTableLength; ++i)
            if (vowels[i] == std::tolower(byte))
                ++matches[byte];
    }
}

// Counts every byte up to and including the first q or Q, and the vowels
// among them, reading nothing after the q. False when input ends first or
// the count reaches INT_MAX.
static bool countUntilQ(std::FILE *in, const int matches[256], int *characterCount, int *vowelCount)
{
    int characters = *characterCount;
    int vowels = *vowelCount;
    bool sawQ = false;
    const unsigned char *bytes;
    unsigned char one;
    while (!sawQ && characters < INT_MAX) {
        std::size_t count = nextPiece(in, &bytes, &one);
        if (count == 0)
            break;
        const std::size_t room = static_cast<std::size_t>(INT_MAX - characters);
        if (count > room)
            count = room;
        // Find where the q ends the count first, then count without a test per byte.
        const std::size_t taken = lengthThroughQ(bytes, count);
        for (std::size_t i = 0; i < taken; ++i)
            vowels += matches[bytes[i]];
        sawQ = bytes[taken - 1] == 'q' || bytes[taken - 1] == 'Q';
        usePiece(in, bytes, &one, taken);
        characters += static_cast<int>(taken);
    }
    *characterCount = characters;
    *vowelCount = vowels;
    return sawQ;
}

// The number of bytes up to and including the first q or Q, or all of them.
static std::size_t lengthThroughQ(const unsigned char *bytes, std::size_t count)
{
    std::size_t length = count;
    const int letters[] = {'q', 'Q'};
    for (const int letter : letters)
        if (const void *found = std::memchr(bytes, letter, length))
            length = static_cast<std::size_t>(static_cast<const unsigned char *>(found) - bytes) + 1;
    return length;
}
