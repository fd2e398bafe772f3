// The integer dialogue, driven through income_search: every row is one typed
// input and the exact dialogue it must produce.
#include <optional>
#include <string>

#include "harness.h"
#include "income_output.h"
#include "program_texts.h"

namespace {

using harness::sameBytes;

const std::string prompt = incomeSearchDialogue.prompt;
const std::string rangeMessage = shownRangeMessage(incomeSearchDialogue);
const std::string parseFailure = shownParseFailure(incomeSearchDialogue);

struct DialogueCase {
    const char *name;
    std::string typed;
    std::string dialogue;          // everything after the line of incomes, up to the result
    std::optional<int> accepted;   // none: input ends first, status 1, no result line
};

void PrintTo(const DialogueCase &row, std::ostream *os)
{
    *os << row.name;
}

std::string repeat(const std::string &text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

const DialogueCase dialogueCases[] = {
    {"LowerBound", "1000000\n", prompt, 1000000},
    {"UpperBound", "10000000\n", prompt, 10000000},
    {"OneBelow", "999999\n1000000\n", prompt + rangeMessage + prompt, 1000000},
    {"OneAbove", "10000001\n10000000\n", prompt + rangeMessage + prompt, 10000000},
    {"Letters", "abc def\n5000000\n", prompt + parseFailure + prompt, 5000000},
    {"NumberThenLetters", "12abc\n5000000\n",
     prompt + rangeMessage + prompt + parseFailure + prompt, 5000000},
    {"TwoNumbersOneLine", "12 5000000\n", prompt + rangeMessage + prompt, 5000000},
    {"SecondNumberStaysUnread", "5000000 abc\n", prompt, 5000000},
    {"ThreeOutOfRange", "5 6 7\n2000000\n", repeat(prompt + rangeMessage, 3) + prompt, 2000000},
    {"PlusSign", "+5000000\n", prompt, 5000000},
    {"MinusSign", "-5000000\n5000000\n", prompt + rangeMessage + prompt, 5000000},
    {"LoneSign", "+ 5000000\n3000000\n", prompt + parseFailure + prompt, 3000000},
    {"LeadingZero", "05000000\n", prompt, 5000000},
    {"HexIsZeroThenLetter", "0x10\n3000000\n",
     prompt + rangeMessage + prompt + parseFailure + prompt, 3000000},
    {"DecimalPointStopsNumber", "4000000.9\n", prompt, 4000000},
    {"BlankLinesFirst", "\n\n   \n\t\n3000000\n", prompt, 3000000},
    {"WhiteSpaceOfEveryKind", " \t\v\f\r\n3000000\n", prompt, 3000000},
    {"RestOfBadLineDropped", "x 5000000 6000000\n7000000\n", prompt + parseFailure + prompt, 7000000},
    // Beyond 32 bits: a failed conversion, never a wrapped value.
    {"JustAboveIntMax", "2147483648\n5000000\n", prompt + parseFailure + prompt, 5000000},
    {"JustBelowIntMin", "-2147483649\n5000000\n", prompt + parseFailure + prompt, 5000000},
    {"ElevenDigits", "99999999999 5000000\n6000000\n", prompt + parseFailure + prompt, 6000000},
    {"FortyDigits", "1234567890123456789012345678901234567890\n5000000\n",
     prompt + parseFailure + prompt, 5000000},
    {"WouldWrapIntoRange", "4299967296\n6000000\n", prompt + parseFailure + prompt, 6000000},
    {"IntMaxIsOrdinary", "2147483647\n5000000\n", prompt + rangeMessage + prompt, 5000000},
    {"IntMinIsOrdinary", "-2147483648\n5000000\n", prompt + rangeMessage + prompt, 5000000},
    // End of input before an accepted value: the failed conversion's message, then status 1.
    {"EndAtOnce", "", prompt + parseFailure, std::nullopt},
    {"EndAfterBlankLines", "\n\n", prompt + parseFailure, std::nullopt},
    {"EndInsideBadLine", "abc", prompt + parseFailure, std::nullopt},
    {"EndAfterBadLine", "abc\n", prompt + parseFailure + prompt + parseFailure, std::nullopt},
    {"EndAfterRangeMessage", "12", prompt + rangeMessage + prompt + parseFailure, std::nullopt},
    {"EndAfterSign", "-", prompt + parseFailure, std::nullopt},
};

class Dialogue : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(Dialogue, ShowsExactlyTheseBytes)
{
    const DialogueCase &row = GetParam();
    const harness::Result run = harness::run(harness::program("income_search"), row.typed);
    ASSERT_FALSE(run.timedOut) << "income_search did not end for input " << harness::visible(row.typed);

    const IncomeOutput shown = splitIncomeOutput(run.out);
    ASSERT_TRUE(shown.wellFormed) << harness::visible(run.out);
    std::string expected = row.dialogue;
    if (row.accepted)
        expected += resultLine(shown.incomes, *row.accepted);
    EXPECT_TRUE(sameBytes(shown.rest, expected));
    EXPECT_EQ(run.status, row.accepted ? 0 : 1);
    EXPECT_TRUE(sameBytes(run.err, ""));
}

INSTANTIATE_TEST_SUITE_P(IncomeSearch, Dialogue, ::testing::ValuesIn(dialogueCases),
                         harness::rowName);

} // namespace
