// Output that cannot be written: every program finishes with status 1 and
// says so in one line on standard error, naming itself and the reason.
#include <string>
#include <vector>

#include "harness.h"
#include "program_texts.h"

namespace {

using namespace std::chrono_literals;
using harness::ExactRuns;
using harness::Output;

// Nothing reaches the test's end of standard output, so the rows expect none.
harness::ExactRun failing(const std::string &name, const std::string &program, const std::string &typed,
                          Output output)
{
    const std::string reason =
        output == Output::DevFull ? ": No space left on device" : ": Bad file descriptor";
    harness::ExactRun row{name, program, typed, "", 1,
                          program + ": cannot write standard output" + reason + "\n"};
    row.options.output = output;
    return row;
}

// An input that reaches the result, for each program.
const struct {
    const char *program;
    const char *typed;
} answers[] = {
    {"income_search", "5000000\n"}, {"top_average", "40\n"}, {"digit_count", "1234\n"},
    {"vowel_ratio", "alma\nq\n"},   {"wallis_pi", "1000\n"}, {"euler_sum", ""},
    {"euler_float", "15\n"},
};

std::vector<harness::ExactRun> cases()
{
    std::vector<harness::ExactRun> all;
    for (const auto &answer : answers) {
        const std::string program = answer.program;
        all.push_back(failing(program + "_Full", program, answer.typed, Output::DevFull));
        all.push_back(failing(program + "_Closed", program, answer.typed, Output::Closed));
    }
    // Input ends first, and the output is full too: the end of input must
    // still go through the check of the output.
    all.push_back(failing("DialogueEndOfInput_Full", "top_average", "", Output::DevFull));
    all.push_back(failing("DigitCountEndOfInput_Closed", "digit_count", "abc", Output::Closed));
    // The request line is lost at the hand-over before the first read,
    // which ends the program there, with the reason.
    all.push_back(failing("VowelRatioEndOfInput_Full", "vowel_ratio", "", Output::DevFull));
    return all;
}

INSTANTIATE_TEST_SUITE_P(OutputFailure, ExactRuns, ::testing::ValuesIn(cases()),
                         harness::rowName);

// Where the environment ignores SIGPIPE, a reader that has gone is a write
// that fails: after the prompt was shown the reader leaves, then input ends,
// and the message for that end cannot be written. The program must say why.
struct ReaderGoneCase {
    const char *name;   // the program
    const DialogueTexts *dialogue;
};

void PrintTo(const ReaderGoneCase &row, std::ostream *os)
{
    *os << row.name;
}

const ReaderGoneCase readerGoneCases[] = {
    {"income_search", &incomeSearchDialogue}, {"top_average", &topAverageDialogue},
    {"digit_count", &digitCountDialogue},     {"wallis_pi", &wallisPiDialogue},
    {"euler_float", &eulerFloatDialogue},
};

class ReaderGoneAtTheEnd : public ::testing::TestWithParam<ReaderGoneCase> {};

TEST_P(ReaderGoneAtTheEnd, NamesBrokenPipe)
{
    const ReaderGoneCase &row = GetParam();
    harness::Options options;
    options.prefix = {"sh", "-c", "trap '' PIPE; exec \"$0\""};
    harness::Conversation talk(harness::program(row.name), options);
    ASSERT_TRUE(talk.waitFor(row.dialogue->prompt));
    talk.closeOutput();
    talk.closeInput();
    const harness::Result run = talk.finish(5s);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(harness::sameBytes(run.err, std::string(row.name) + ": cannot write standard output: Broken pipe\n"));
}

INSTANTIATE_TEST_SUITE_P(OutputFailure, ReaderGoneAtTheEnd, ::testing::ValuesIn(readerGoneCases),
                         harness::rowName);

} // namespace
