// Reads characters up to the first q or Q and prints the share of vowels
// among them.
#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KONZOL_SSE2 1
#endif

#include "input.h"
#include "output.h"

// Why counting stopped: the q, the end of input, a read error, or the most
// characters an int can count.
enum class CountEnd { AtQ, EndOfInput, ReadError, Limit };

// The vowel table, with its length beside it.
struct VowelTable {
    char letters[5];
    int length;
};

static constexpr VowelTable vowelTable()
{
    return {{'a', 'e', 'i', 'o', 'u'}, 5};
}

// How many entries of the vowel table equal tolower of the byte in the "C"
// locale, which the program never leaves. Setting bit 5 lower-cases A to Z
// and makes no other byte a letter, so against letters it compares as
// tolower would; unlike tolower, it can be evaluated while compiling and
// applied to many bytes at once.
static constexpr unsigned char vowelMatches(unsigned char byte)
{
    const VowelTable vowels = vowelTable();
    const unsigned char lower = static_cast<unsigned char>(byte | 0x20);
    unsigned char matching = 0;
    for (int i = 0; i < vowels.length; ++i)
        matching = static_cast<unsigned char>(matching + (vowels.letters[i] == lower));
    return matching;
}

using VowelMatches = std::array<unsigned char, 256>;

// vowelMatches of every byte value, made while compiling.
static constexpr VowelMatches tabulateVowels()
{
    VowelMatches matches{};
    for (int byte = 0; byte < 256; ++byte)
        matches[static_cast<std::size_t>(byte)] = vowelMatches(static_cast<unsigned char>(byte));
    return matches;
}

static CountEnd countUntilQ(InputReader *in, int *characterCount, int *vowelCount);
static std::size_t lengthThroughQ(const unsigned char *bytes, std::size_t count);
static int countVowels(const unsigned char *bytes, std::size_t count);
static CountEnd whyNoMoreBytes(const InputReader *in);

int main()
{
    const char *const program = "vowel_ratio";
    int characterCount = 0;
    int vowelCount = 0;
    unsigned char buffer[inputBufferSize];
    InputReader in;
    int error = 0;

    holdOutput();
    openStandardInput(&in, buffer, sizeof buffer);
    std::puts("Adj meg karaktereket:");
    if (!handOverOutput(stdout, &error))
        return failOutput(program, error);

    // Input may end before a q: the counts so far are still an answer.
    const CountEnd end = countUntilQ(&in, &characterCount, &vowelCount);
    giveBackUnread(&in);
    if (end == CountEnd::ReadError)
        return finishWithError(program, "cannot read standard input", in.error);
    if (characterCount == 0)
        return finishOutput(program, 1);
    // "ó" as its two UTF-8 bytes, whatever the compiler's character set.
    if (!printText(&error, "A maganhangz\xC3\xB3k aranya (%d/%d): %.2lf %%", vowelCount, characterCount,
                   static_cast<double>(vowelCount) / static_cast<double>(characterCount) * 100.0))
        return failOutput(program, error);
    if (end == CountEnd::Limit)
        return finishWithError(program, "stopped after 2147483647 characters without a q", 0);
    return finishOutput(program, 0);
}

// Counts every byte up to and including the first q or Q, and the vowels
// among them, taking nothing after the q.
static CountEnd countUntilQ(InputReader *in, int *characterCount, int *vowelCount)
{
    int characters = *characterCount;
    int vowels = *vowelCount;
    CountEnd end = CountEnd::Limit;
    const unsigned char *bytes;
    while (characters < INT_MAX) {
        std::size_t count = bufferedBytes(in, &bytes);
        if (count == 0) {
            end = whyNoMoreBytes(in);
            break;
        }
        const std::size_t room = static_cast<std::size_t>(INT_MAX - characters);
        if (count > room)
            count = room;
        // Find where the q ends the count first, then count without a test per byte.
        const std::size_t taken = lengthThroughQ(bytes, count);
        vowels += countVowels(bytes, taken);
        characters += static_cast<int>(taken);
        takeBytes(in, taken);
        if (bytes[taken - 1] == 'q' || bytes[taken - 1] == 'Q') {
            end = CountEnd::AtQ;
            break;
        }
    }
    // At the most an int can count, input that ends there is still an end.
    if (end == CountEnd::Limit) {
        if (readByte(in) != -1)
            unreadByte(in);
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

#if KONZOL_SSE2
// 0xFF in each lane whose byte, lower-cased by bit 5, is one of the vowels.
static inline __m128i vowelLanes(const unsigned char *bytes, __m128i caseBit, __m128i a, __m128i e,
                                 __m128i i, __m128i o, __m128i u)
{
    const __m128i lower = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes)), caseBit);
    const __m128i ae = _mm_or_si128(_mm_cmpeq_epi8(lower, a), _mm_cmpeq_epi8(lower, e));
    const __m128i io = _mm_or_si128(_mm_cmpeq_epi8(lower, i), _mm_cmpeq_epi8(lower, o));
    return _mm_or_si128(_mm_or_si128(ae, io), _mm_cmpeq_epi8(lower, u));
}

// Sixteen bytes at a time, in the vector instructions every x86-64
// processor has, whatever the compiler would make of a plain loop at the
// optimisation level it is given. A byte lane counts up to 255, so the
// lanes are summed every 254 groups, taken two at a time.
static int countVowelsInGroups(const unsigned char *bytes, std::size_t groups)
{
    constexpr VowelTable vowels = vowelTable();
    static_assert(vowels.length == 5, "the groups are compared with five letters");
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i a = _mm_set1_epi8(vowels.letters[0]);
    const __m128i e = _mm_set1_epi8(vowels.letters[1]);
    const __m128i i = _mm_set1_epi8(vowels.letters[2]);
    const __m128i o = _mm_set1_epi8(vowels.letters[3]);
    const __m128i u = _mm_set1_epi8(vowels.letters[4]);
    int found = 0;
    while (groups > 0) {
        const std::size_t run = groups < 254 ? groups : 254;
        // A matching lane is -1; subtracting it adds one.
        __m128i lanes = _mm_setzero_si128();
        std::size_t g = 0;
        for (; g + 2 <= run; g += 2, bytes += 32) {
            lanes = _mm_sub_epi8(lanes, vowelLanes(bytes, caseBit, a, e, i, o, u));
            lanes = _mm_sub_epi8(lanes, vowelLanes(bytes + 16, caseBit, a, e, i, o, u));
        }
        if (g < run) {
            lanes = _mm_sub_epi8(lanes, vowelLanes(bytes, caseBit, a, e, i, o, u));
            bytes += 16;
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        found += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
        groups -= run;
    }
    return found;
}
#endif

// In groups of sixteen where the processor has the instructions for it; the
// rest, and everything on other processors, by the table.
static int countVowels(const unsigned char *bytes, std::size_t count)
{
    static constexpr VowelMatches matches = tabulateVowels();
    int vowels = 0;
    std::size_t i = 0;
#if KONZOL_SSE2
    vowels = countVowelsInGroups(bytes, count / 16);
    i = count / 16 * 16;
#endif
    for (; i < count; ++i)
        vowels += matches[bytes[i]];
    return vowels;
}

static CountEnd whyNoMoreBytes(const InputReader *in)
{
    return whyNoByte(in) == ReadStop::Error ? CountEnd::ReadError : CountEnd::EndOfInput;
}
