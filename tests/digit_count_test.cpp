// digit_count: the whole output for each typed input.
#include <string>

#include "harness.h"
#include "program_texts.h"

namespace {

using harness::ExactRuns;
using harness::sameBytes;

const std::string prompt = digitCountDialogue.prompt;
const std::string parseFailure = shownParseFailure(digitCountDialogue);
const std::string trace1234 = digitCountTrace1234;
// Called with the number of digits and the number of odd ones: 1234 gives (4, 2) for 1 and 3, 1000
// gives (4, 1), and 2147483647 gives (10, 4) for 7, 3, 7 and 1.
const auto counts = digitCountCounts;

// The traces peel digits off from the right, showing the digit and the quotient left over, so 1000
// runs through 100, 10 and 1 and stops at 0. A number below 1000 brings back the bare prompt: four
// such lines make five prompts before 1234 is taken. -2147483648 belongs there because it still
// fits an int.
const harness::ExactRun cases[] = {
    {"FourDigits", "digit_count", "1234\n", prompt + trace1234 + counts(4, 2), 0},
    {"LowerBound", "digit_count", "1000\n",
     prompt + " digit:0 n:100 |  digit:0 n:10 |  digit:0 n:1 |  digit:1 n:0 | " + counts(4, 1), 0},
    {"IntMax", "digit_count", "2147483647\n",
     prompt +
         " digit:7 n:214748364 |  digit:4 n:21474836 |  digit:6 n:2147483 |  digit:3 n:214748 | "
         " digit:8 n:21474 |  digit:4 n:2147 |  digit:7 n:214 |  digit:4 n:21 |  digit:1 n:2 | "
         " digit:2 n:0 | " +
         counts(10, 4),
     0},
    {"BelowBoundSilentlyAsksAgain", "digit_count", "999\n0\n-5\n-2147483648\n1234\n",
     prompt + prompt + prompt + prompt + prompt + trace1234 + counts(4, 2), 0},
    {"LettersThenNumber", "digit_count", "abc\n1234\n", prompt + parseFailure + prompt + trace1234 + counts(4, 2), 0},
    // The upper bound's neighbour does not fit an int: a failed conversion.
    {"OneAboveIntMax", "digit_count", "2147483648\n1234\n",
     prompt + parseFailure + prompt + trace1234 + counts(4, 2), 0},
    // End of input: the message is ended with a line feed, status 1.
    {"EndAtOnce", "digit_count", "", prompt + parseFailure + "\n", 1},
    {"EndAfterSilentPrompt", "digit_count", "999", prompt + prompt + parseFailure + "\n", 1},
    {"EndInsideBadLine", "digit_count", "abc", prompt + parseFailure + "\n", 1},
};

INSTANTIATE_TEST_SUITE_P(DigitCount, ExactRuns, ::testing::ValuesIn(cases),
                         harness::rowName);

// Standard output is a pipe here, so a prompt left in the program's buffer would not arrive and
// the wait would time out.
TEST(DigitCount, PromptIsShownBeforeEachWait)
{
    harness::Conversation talk(harness::program("digit_count"));
    ASSERT_TRUE(talk.waitFor(prompt));
    talk.type("999\n");
    // The first wait consumed the first prompt, so this one needs a second prompt to succeed.
    ASSERT_TRUE(talk.waitFor(prompt)) << harness::visible(talk.output());
    talk.type("x\n");
    ASSERT_TRUE(talk.waitFor(parseFailure + prompt)) << harness::visible(talk.output());
    talk.type("1234\n");
    // Standard input is still open, so the program has to end by itself after a valid number.
    const harness::Result run = talk.finish();
    EXPECT_TRUE(sameBytes(run.out, prompt + prompt + parseFailure + prompt + trace1234 + counts(4, 2)));
    EXPECT_EQ(run.status, 0);
}

} // namespace
