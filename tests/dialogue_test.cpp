// The integer dialogue that five programs share, driven through wallis_pi:
// every row is one typed input and the exact bytes it must produce. Its
// answer differs for every count, so it also shows which value was taken.
// What belongs to each program (texts, bounds, end of input) is in that
// program's own table.
#include <string>

#include "harness.h"
#include "program_texts.h"

namespace {

using harness::repeat;
using harness::ExactRuns;

const std::string prompt = wallisPiDialogue.prompt;
const std::string range = shownRangeMessage(wallisPiDialogue);
const std::string failure = shownParseFailure(wallisPiDialogue);

// A row whose input leads to `factors` being taken.
harness::ExactRun takes(const char *name, const std::string &typed, const std::string &dialogue,
                        int factors)
{
    return {name, "wallis_pi", typed, dialogue + wallisResult(factors), 0};
}

// A row whose input ends before a value is taken.
harness::ExactRun ends(const char *name, const std::string &typed, const std::string &dialogue)
{
    return {name, "wallis_pi", typed, dialogue, 1};
}

const harness::ExactRun cases[] = {
    takes("Letters", "abc def\n5000\n", prompt + failure + prompt, 5000),
    takes("NumberThenLetters", "12abc\n5000\n", prompt + range + prompt + failure + prompt, 5000),
    takes("TwoNumbersOneLine", "12 5000\n", prompt + range + prompt, 5000),
    takes("SecondNumberStaysUnread", "5000 abc\n", prompt, 5000),
    takes("ThreeOutOfRange", "5 6 7\n2001\n", repeat(prompt + range, 3) + prompt, 2001),
    takes("PlusSign", "+5000\n", prompt, 5000),
    takes("MinusSign", "-5000\n5000\n", prompt + range + prompt, 5000),
    takes("LoneSign", "+ 5000\n3333\n", prompt + failure + prompt, 3333),
    takes("LeadingZeros", "0005000\n", prompt, 5000),
    takes("HexIsZeroThenLetter", "0x10\n3333\n", prompt + range + prompt + failure + prompt, 3333),
    takes("DecimalPointStopsNumber", "2500.9\n", prompt, 2500),
    takes("BlankLinesFirst", "\n\n   \n\t\n3333\n", prompt, 3333),
    takes("WhiteSpaceOfEveryKind", " \t\v\f\r\n3333\n", prompt, 3333),
    takes("WhiteSpaceRightBeforeNumber", "\t\f3333\n", prompt, 3333),
    takes("LoneCarriageReturnIsWhiteSpace", "\r3333", prompt, 3333),
    takes("RestOfBadLineDropped", "x 5000 7777\n9998\n", prompt + failure + prompt, 9998),
    // Line endings of other systems, and bytes that are no part of a number.
    takes("CrLfLineEnding", "7777\r\n", prompt, 7777),
    takes("CrLfAfterBadLine", "ezer\r\n7777\r\n", prompt + failure + prompt, 7777),
    takes("CrLfOnlyLines", "\r\n\r\n7777\r\n", prompt, 7777),
    takes("NulBeforeNumber", std::string("\0" "1000\n7777\n", 11), prompt + failure + prompt, 7777),
    takes("NulEndsNumber", std::string("7777\0" "99\n", 8), prompt, 7777),
    takes("InvalidUtf8Line", "\xFF\xFE\xC3\x28\x80\n7777\n", prompt + failure + prompt, 7777),
    // Beyond 32 bits: a failed conversion, never a wrapped value.
    takes("JustAboveIntMax", "2147483648\n5000\n", prompt + failure + prompt, 5000),
    takes("JustBelowIntMin", "-2147483649\n5000\n", prompt + failure + prompt, 5000),
    takes("ElevenDigits", "99999999999 5000\n7777\n", prompt + failure + prompt, 7777),
    takes("FortyDigits", "1234567890123456789012345678901234567890\n5000\n",
          prompt + failure + prompt, 5000),
    takes("WouldWrapIntoRange", "4294972296\n7777\n", prompt + failure + prompt, 7777),
    takes("ManyLeadingZerosFit", "00000000000000000005000\n", prompt, 5000),
    takes("IntMaxIsOrdinary", "2147483647\n5000\n", prompt + range + prompt, 5000),
    takes("IntMinIsOrdinary", "-2147483648\n5000\n", prompt + range + prompt, 5000),
    // End of input before a value is taken: the failed conversion's message, status 1.
    ends("EndAfterBlankLines", "\n\n", prompt + failure),
    ends("EndInsideBadLine", "abc", prompt + failure),
    ends("EndAfterBadLine", "abc\n", prompt + failure + prompt + failure),
    ends("EndAfterRangeMessage", "12", prompt + range + prompt + failure),
    ends("EndAfterSign", "-", prompt + failure),
};

INSTANTIATE_TEST_SUITE_P(Dialogue, ExactRuns, ::testing::ValuesIn(cases),
                         harness::rowName);

} // namespace
