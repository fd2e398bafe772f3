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

// How many entries of the vowel table equal tolower of the byte in the "C"
// locale, which the program never leaves. Setting bit 5 lower-cases A to Z
// and makes no other byte a letter, so against letters it compares as
// tolower would; unlike tolower, it can be evaluated while compiling, and
// in bytes it lets compilers take many bytes at once in vector code.
static constexpr unsigned char vowelMatches(unsigned char byte)
{
    const char vowels[] = {'a', 'e', 'i', 'o', 'u'};
    const int vowelTableLength = 5;
    const unsigned char lower = static_cast<unsigned char>(byte | 0x20);
    unsigned char matching = 0;
    for (int i = 0; i < vowelTableLength; ++i)
        matching = static_cast<unsigned char>(matching + (vowels[i] == lower));
    return matching;
}

using VowelMatches = std::array<unsigned char, 256>;

// vowelMatches of every byte value, made while compiling, for the bytes
// that are too few to count in bulk.
static constexpr VowelMatches tabulateVowels()
{
    VowelMatches matches{};
    for (int byte = 0; byte < 256; ++byte)
        matches[static_cast<std::size_t>(byte)] = vowelMatches(static_cast<unsigned char>(byte));
    return matches;
}

static CountEnd countUntilQ(std::FILE *in, int *characterCount, int *vowelCount);
static std::size_t lengthThroughQ(const unsigned char *bytes, std::size_t count);
static int countVowels(const unsigned char *bytes, std::size_t count);
static CountEnd whyNoMoreBytes(std::FILE *in);

int main()
{
    const char *const program = "vowel_ratio";
    int characterCount = 0;
    int vowelCount = 0;
    useLargeInputBuffer();
    std::puts("Adj meg karaktereket:");
    handOverOutput(stdout);

    // Input may end before a q: the counts so far are still an answer.
    const CountEnd end = countUntilQ(stdin, &characterCount, &vowelCount);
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
static CountEnd countUntilQ(std::FILE *in, int *characterCount, int *vowelCount)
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
        vowels += countVowels(bytes, taken);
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

// In blocks of a fixed length, whose sum fits the byte it is kept in,
// compilers make the count into vector code; the rest goes by the table.
static int countVowels(const unsigned char *bytes, std::size_t count)
{
    static constexpr VowelMatches matches = tabulateVowels();
    const std::size_t block = 64;
    int vowels = 0;
    std::size_t i = 0;
    for (; count - i >= block; i += block) {
        unsigned char inBlock = 0;
        for (std::size_t j = 0; j < block; ++j)
            inBlock = static_cast<unsigned char>(inBlock + vowelMatches(bytes[i + j]));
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
