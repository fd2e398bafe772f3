// vowel_ratio's counting on arbitrary input, against a plain count over the
// bytes: the same two counts, the q found where it is, nothing after it read.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "stream.h"

// The program's own source; its main gives way to libFuzzer's.
#define main vowelRatioMain
#include "../vowel_ratio/vowel_ratio.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string bytes(input);
    char buffer[4096];
    std::FILE *in = openInput(bytes, data[0], buffer, sizeof buffer);

    // The program's own lower-casing gives what tolower gives at run time.
    for (int byte = 0; byte < 256; ++byte) {
        int matching = 0;
        for (const char vowel : {'a', 'e', 'i', 'o', 'u'})
            matching += vowel == std::tolower(byte);
        require(vowelMatches(static_cast<unsigned char>(byte)) == matching, "the vowels of a byte");
    }
    int characters = 0;
    int vowels = 0;
    const CountEnd end = countUntilQ(in, &characters, &vowels);
    require(end == CountEnd::AtQ || end == CountEnd::EndOfInput, "how counting ended");
    const bool sawQ = end == CountEnd::AtQ;

    const std::size_t q = input.find_first_of("qQ");
    const std::string_view counted = q == std::string_view::npos ? input : input.substr(0, q + 1);
    int expectedVowels = 0;
    for (const char c : counted)
        if (std::string_view("aeiouAEIOU").find(c) != std::string_view::npos)
            ++expectedVowels;
    require(sawQ == (q != std::string_view::npos), "whether a q ended the count");
    require(characters == static_cast<int>(counted.size()), "the character count");
    require(vowels == expectedVowels, "the vowel count");
    const int next = std::getc(in);
    require(next == (counted.size() < input.size() ? static_cast<unsigned char>(input[counted.size()]) : EOF),
            "nothing after the q was read");
    std::fclose(in);
    return 0;
}
