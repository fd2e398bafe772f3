// vowel_ratio: what is counted, where reading stops, and end of input.
#include <string>

#include "harness.h"
#include "program_texts.h"

namespace {

using harness::repeat;
using harness::ExactRuns;
using namespace std::chrono_literals;
using harness::sameBytes;

const std::string request = vowelRequest;

std::string result(const std::string &vowels, const std::string &characters, const std::string &share)
{
    return request + vowelAnswer(vowels, characters, share);
}

// Every byte value but q and Q, in order, then the q: long enough that
// the vowels of both cases are counted in bulk, not byte by byte.
std::string everyByteValueThenQ()
{
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != 'q' && byte != 'Q')
            bytes += static_cast<char>(byte);
    return bytes + "q";
}

const harness::ExactRun cases[] = {
    {"TwoLines", "vowel_ratio", "alma\nq\n", result("2", "6", "33.33"), 0},
    {"FirstCharacterQ", "vowel_ratio", "q\n", result("0", "1", "0.00"), 0},
    {"UpperCaseVowels", "vowel_ratio", "AEIOUQ\n", result("5", "6", "83.33"), 0},
    {"UpperCaseQStopsReading", "vowel_ratio", "abQ eeee\naaaa q\n", result("1", "3", "33.33"), 0},
    {"NothingAfterQCounted", "vowel_ratio", "aqaaaa", result("1", "2", "50.00"), 0},
    {"YIsNoVowel", "vowel_ratio", "yyyq", result("0", "4", "0.00"), 0},
    {"EveryByteCounts", "vowel_ratio", " 1,.\t\r\nq", result("0", "8", "0.00"), 0},
    // Accented letters are several bytes, none of them a vowel: "\xC3\xA1" and "\xC3\xA9".
    {"AccentedLetters", "vowel_ratio", "\xC3\xA1\xC3\xA9q", result("0", "5", "0.00"), 0},
    {"HighBytesNeverVowels", "vowel_ratio", "\xC1\xC5\xC9\xE1\xE5\xE9q", result("0", "7", "0.00"), 0},
    {"EveryByteValue", "vowel_ratio", everyByteValueThenQ(), result("10", "255", "3.92"), 0},
    {"VowelsInBulk", "vowel_ratio", repeat("aeiouAEIOU", 13) + "xq", result("130", "132", "98.48"), 0},
    {"NulByteCounted", "vowel_ratio", std::string("a\0q", 3), result("1", "3", "33.33"), 0},
    {"VowelsAmongInvalidUtf8", "vowel_ratio", "\xFF" "a\xFE\xC3\x28q", result("1", "6", "16.67"), 0},
    {"CrLfCountedAsTwo", "vowel_ratio", "a\r\nq", result("1", "4", "25.00"), 0},
    // Input ends before a q: the counts so far; nothing at all read is status 1.
    {"EndBeforeQ", "vowel_ratio", "alma\n", result("2", "5", "40.00"), 0},
    {"EndWithNothingRead", "vowel_ratio", "", request, 1},
};

INSTANTIATE_TEST_SUITE_P(VowelRatio, ExactRuns, ::testing::ValuesIn(cases),
                         harness::rowName);

TEST(VowelRatio, AnswersTheQLineWithoutWaitingForMoreInput)
{
    harness::Conversation talk(harness::program("vowel_ratio"));
    ASSERT_TRUE(talk.waitFor(request));
    talk.type("alma\n");
    talk.type("q\n");
    // Standard input stays open: the program must end on its own.
    const harness::Result run = talk.finish(5s);
    EXPECT_FALSE(run.timedOut) << "vowel_ratio waited for more input after the q line";
    EXPECT_TRUE(sameBytes(run.out, result("2", "6", "33.33")));
    EXPECT_EQ(run.status, 0);
}

} // namespace
