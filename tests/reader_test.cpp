// The reader of standard input: it answers with what has arrived and never
// asks for input the answer does not need, at a pipe or at a terminal; it
// stops at the end of input for good, retries an interrupted read, and a
// write that fails is told with its reason.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "harness.h"
#include "program_texts.h"

namespace {

using harness::AnswersAtOnce;
using harness::ExactRun;
using harness::ExactRuns;
using harness::Input;
using harness::Output;
using harness::repeat;
using harness::sameBytes;

const std::string wallisPrompt = wallisPiDialogue.prompt;
const std::string digitPrompt = digitCountDialogue.prompt;

ExactRun atTerminal(ExactRun row, Input terminal)
{
    row.options.input = terminal;
    return row;
}

// 65,535 bytes and a q: the answer must not wait for the rest of a buffer.
const std::string almostABuffer = repeat("alma", 16383) + "alm" + "q";

std::vector<ExactRun> answersAtOnce()
{
    return {
        {"VowelRatioQWithoutLineFeed", "vowel_ratio", "abq", vowelRequest + vowelAnswer("1", "3", "33.33"), 0},
        {"VowelRatioUpperQOnNextLine", "vowel_ratio", "alma\nQ", vowelRequest + vowelAnswer("2", "6", "33.33"), 0},
        {"VowelRatioQAfterAlmostABuffer", "vowel_ratio", almostABuffer,
         vowelRequest + vowelAnswer("32767", "65536", "50.00"), 0},
        {"WallisPiLetters", "wallis_pi", "abc\n", wallisPrompt + shownParseFailure(wallisPiDialogue) + wallisPrompt, -1},
        {"WallisPiOutOfRange", "wallis_pi", "1\n", wallisPrompt + shownRangeMessage(wallisPiDialogue) + wallisPrompt, -1},
        {"DigitCountNumber", "digit_count", "12345\n",
         digitPrompt + " digit:5 n:1234 |  digit:4 n:123 |  digit:3 n:12 |  digit:2 n:1 |  digit:1 n:0 | " +
             digitCountCounts(5, 3),
         0},
        // The message comes before the rest of the line is dropped.
        {"TopAverageLetterBeforeLineEnds", "top_average", "x",
         topAverageDialogue.prompt + shownParseFailure(topAverageDialogue), -1},
        // At a terminal in character mode each key arrives as it is typed.
        atTerminal({"VowelRatioKeysAtATerminal", "vowel_ratio", "abq", vowelRequest + vowelAnswer("1", "3", "33.33"), 0},
                   Input::CharacterTerminal),
        // Ctrl-D at the start of a line ends the input once and for all:
        // nothing is read after it, so nobody must type it twice.
        atTerminal({"VowelRatioCtrlDAtATerminal", "vowel_ratio", "alma\n\x04",
                    vowelRequest + vowelAnswer("2", "5", "40.00"), 0},
                   Input::LineTerminal),
        atTerminal({"DialogueCtrlDAtATerminal", "digit_count", "abc\n\x04",
                    repeat(digitPrompt + digitCountDialogue.parseFailure, 2) + "\n", 1},
                   Input::LineTerminal),
        // Inside a line Ctrl-D hands over what is typed; the second one is
        // the end, which completes 12, too small, and the prompt comes again.
        // The program must not read after that end, or it would wait here.
        atTerminal({"DialogueCtrlDTwiceAfterANumber", "digit_count", "12\x04\x04",
                    digitPrompt + digitPrompt + digitCountDialogue.parseFailure + "\n", 1},
                   Input::LineTerminal),
    };
}

INSTANTIATE_TEST_SUITE_P(Reader, AnswersAtOnce, ::testing::ValuesIn(answersAtOnce()), harness::rowName);

// A terminal that hung up under the program: its first write fails, and
// the diagnostic says why.
std::vector<ExactRun> hungUp()
{
    std::vector<ExactRun> rows = {
        {"VowelRatio", "vowel_ratio", "alma\nq", "", 1},
        {"WallisPi", "wallis_pi", "1000\n", "", 1},
        {"EulerSum", "euler_sum", "", "", 1},
    };
    for (ExactRun &row : rows) {
        row.name = "HungUpTerminal_" + row.name;
        row.options.output = Output::HungUpTerminal;
        row.err = row.program + ": cannot write standard output: Input/output error\n";
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Reader, ExactRuns, ::testing::ValuesIn(hungUp()), harness::rowName);

// A read interrupted by a signal is tried again, not taken for an error.
struct InterruptedCase {
    const char *program;
    std::string typed;
    std::string out;
};

void PrintTo(const InterruptedCase &row, std::ostream *os)
{
    *os << row.program;
}

class InterruptedRead : public ::testing::TestWithParam<InterruptedCase> {};

TEST_P(InterruptedRead, IsRetried)
{
    const InterruptedCase &row = GetParam();
    const std::string log = harness::temporaryFile("");
    harness::Options options;
    options.interruptedReadsLog = log;
    const harness::Result run = harness::run(harness::program(row.program), row.typed, options);
    std::ifstream injected(log);
    int interruptions = 0;
    for (std::string line; std::getline(injected, line);)
        ++interruptions;
    ::unlink(log.c_str());
    EXPECT_GE(interruptions, 1) << "no read was interrupted";
    EXPECT_TRUE(sameBytes(run.out, row.out));
    EXPECT_TRUE(sameBytes(run.err, ""));
    EXPECT_EQ(run.status, 0);
}

const InterruptedCase interruptedCases[] = {
    {"vowel_ratio", "alma\nq", vowelRequest + vowelAnswer("2", "6", "33.33")},
    {"wallis_pi", "abc\n1000\n",
     wallisPrompt + shownParseFailure(wallisPiDialogue) + wallisPrompt + wallisResult(1000)},
};

INSTANTIATE_TEST_SUITE_P(Reader, InterruptedRead, ::testing::ValuesIn(interruptedCases),
                         [](const auto &row) { return std::string(row.param.program); });

} // namespace
