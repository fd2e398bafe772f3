// Reads characters up to the first q or Q and prints the share of vowels
// among them.
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "byte_input.h"
#include "output.h"

// Why counting stopped: the q, the end of input, a read error, or the most
// characters an int can count.
enum class CountEnd { AtQ, EndOfInput, ReadError, Limit };

using VowelMatches = std::array<int, 256>;

// The table is made while compiling, so these two come before main.
// tolower as the "C" locale has it, which the program never leaves: A to Z
// alone are mapped. Unlike tolower, it can be evaluated while compiling.
static constexpr int lowerInCLocale(int byte)
{
    return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
}

// For each byte value, how many entries of the vowel table equal tolower of
// it: the five comparisons, made once per value when the program is
// compiled rather than once per byte when it runs.
static constexpr VowelMatches tabulateVowels()
{
    const char vowels[] = {'a', 'e', 'i', 'o', 'u'};
    const int vowelTableLength = 5;
    VowelMatches matches{};
    for (int byte = 0; byte < 256; ++byte)
        for (int i = 0; i < vowelTableLength; ++i)
            if (vowels[i] == lowerInCLocale(byte))
                ++matches[static_cast<std::size_t>(byte)];
    return matches;
}

static CountEnd countUntilQ(std::FILE *in, const VowelMatches &matches, int *characterCount, int *vowelCount);
static std::size_t lengthThroughQ(const unsigned char *bytes, std::size_t count);
static int countVowels(const unsigned char *bytes, std::size_t count, const VowelMatches &matches);
static CountEnd whyNoMoreBytes(std::FILE *in);

int main()
{
    const char *const program = "vowel_ratio";
    static constexpr VowelMatches matches = tabulateVowels();
    int characterCount = 0;
    int vowelCount = 0;
    useLargeInputBuffer();
    std::puts("Adj meg karaktereket:");
    handOverOutput(stdout);

    // Input may end before a q: the counts so far are still an answer.
    const CountEnd end = countUntilQ(stdin, matches, &characterCount, &vowelCount);
    if (end == CountEnd::ReadError)
        return finishWithError(program, "cannot read standard input", errno);
    if (characterCount == 0)
        return finishOutput(program, 1);
    // "ó" as its two UTF-8 bytes, whatever the compiler's character set.
    std::printf("A maganhangz\xC3\xB3k aranya (%d/%d): %.2lf %%", vowelCount, characterCount,
                static_cast<double>(vowelCount) / static_cast<double>(characterCount) * 100.0);
    if (end == CountEnd::Limit)
        return finishWithError(program, "stopped after 2147483647 characters without a q", 0);
    return finishOutput(program, 0);
}

// Counts every byte up to and including the first q or Q, and the vowels
// among them, reading nothing after the q.
static CountEnd countUntilQ(std::FILE *in, const VowelMatches &matches, int *characterCount, int *vowelCount)
{
    int characters = *characterCount;
    int vowels = *vowelCount;
    CountEnd end = CountEnd::Limit;
    char scratch[pieceScratchSize];
    prepareScratch(scratch);
    const unsigned char *bytes;
    while (characters < INT_MAX) {
        const std::size_t room = static_cast<std::size_t>(INT_MAX - characters);
        const std::size_t count = nextPiece(in, scratch, &bytes, room);
        if (count == 0) {
            end = whyNoMoreBytes(in);
            break;
        }
        // Find where the q ends the count first, then count without a test per byte.
        const std::size_t taken = lengthThroughQ(bytes, count);
        vowels += countVowels(bytes, taken, matches);
        characters += static_cast<int>(taken);
        const bool atQ = bytes[taken - 1] == 'q' || bytes[taken - 1] == 'Q';
        usePiece(in, scratch, bytes, count, taken);
        if (atQ) {
            end = CountEnd::AtQ;
            break;
        }
    }
    // At the most an int can count, input that ends there is still an end.
    if (end == CountEnd::Limit) {
        const int c = readByte(in);
        if (c != EOF)
            std::ungetc(c, in);
        else
            end = whyNoMoreBytes(in);
    }
    *characterCount = characters;
    *vowelCount = vowels;
    return end;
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

// In blocks of a fixed length the vowels are told without the table:
// setting bit 5 takes A to Z onto a to z and leaves a to z as they are, and
// no other byte lands there, so it does what tolower does in the "C"
// locale. Compilers make such a block, summed in a byte that 64 ones fit,
// into vector code; the rest goes by the table.
static int countVowels(const unsigned char *bytes, std::size_t count, const VowelMatches &matches)
{
    const std::size_t block = 64;
    int vowels = 0;
    std::size_t i = 0;
    for (; count - i >= block; i += block) {
        unsigned char inBlock = 0;
        for (std::size_t j = 0; j < block; ++j) {
            const unsigned char lower = static_cast<unsigned char>(bytes[i + j] | 0x20);
            inBlock = static_cast<unsigned char>(inBlock + (lower == 'a') + (lower == 'e') + (lower == 'i') +
                                                 (lower == 'o') + (lower == 'u'));
        }
        vowels += inBlock;
    }
    for (; i < count; ++i)
        vowels += matches[bytes[i]];
    return vowels;
}

static CountEnd whyNoMoreBytes(std::FILE *in)
{
    return whyNoByte(in) == ReadStop::Error ? CountEnd::ReadError : CountEnd::EndOfInput;
}
