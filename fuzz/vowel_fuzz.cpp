// vowel_ratio's counting on arbitrary input, read from a pipe in pieces,
// against a plain count over the bytes: the same two counts, the q found
// where it is, nothing after it taken.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "pipe_feed.h"

// The program's own source; its main gives way to libFuzzer's.
#define main vowelRatioMain
#include "../vowel_ratio/vowel_ratio.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string input =
        repeatedInput(std::string_view(reinterpret_cast<const char *>(data + 2), size - 2), data[1]);

    // The program's own lower-casing gives what tolower gives at run time.
    for (int byte = 0; byte < 256; ++byte) {
        int matching = 0;
        for (const char vowel : {'a', 'e', 'i', 'o', 'u'})
            matching += vowel == std::tolower(byte);
        require(vowelMatches(static_cast<unsigned char>(byte)) == matching, "the vowels of a byte");
    }

    PipeFeed feed;
    startFeed(&feed, input, data[0]);
    unsigned char buffer[inputBufferSize];
    InputReader in;
    openReader(&in, feed.readEnd, buffer, sizeof buffer);
    int characters = 0;
    int vowels = 0;
    const CountEnd end = countUntilQ(&in, &characters, &vowels);
    require(end == CountEnd::AtQ || end == CountEnd::EndOfInput, "how counting ended");

    const std::size_t q = input.find_first_of("qQ");
    const std::string_view counted = q == std::string::npos ? std::string_view(input)
                                                             : std::string_view(input).substr(0, q + 1);
    int expectedVowels = 0;
    for (const char c : counted)
        if (std::string_view("aeiouAEIOU").find(c) != std::string_view::npos)
            ++expectedVowels;
    require((end == CountEnd::AtQ) == (q != std::string::npos), "whether a q ended the count");
    require(characters == static_cast<int>(counted.size()), "the character count");
    require(vowels == expectedVowels, "the vowel count");
    const int next = readByte(&in);
    require(next == (counted.size() < input.size() ? static_cast<unsigned char>(input[counted.size()]) : -1),
            "nothing after the q was taken");
    stopFeed(&feed);
    return 0;
}
