// Output that cannot be written: every program finishes with status 1 and
// says so in one line on standard error, naming itself and the reason.
#include <string>
#include <vector>

#include "harness.h"

namespace {

using harness::Output;

struct Case {
    std::string name;
    const char *program;
    std::string typed;
    Output output;
    std::string err;
};

void PrintTo(const Case &row, std::ostream *os)
{
    *os << row.name;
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

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const auto &answer : answers) {
        const std::string program = answer.program;
        all.push_back({program + "_Full", answer.program, answer.typed, Output::DevFull,
                       program + ": cannot write standard output: No space left on device\n"});
        all.push_back({program + "_Closed", answer.program, answer.typed, Output::Closed,
                       program + ": cannot write standard output: Bad file descriptor\n"});
    }
    // Input ends first, and the output is full too: the end of input must
    // still go through the check of the output.
    all.push_back({"DialogueEndOfInput_Full", "top_average", "", Output::DevFull,
                   "top_average: cannot write standard output: No space left on device\n"});
    all.push_back({"DigitCountEndOfInput_Closed", "digit_count", "abc", Output::Closed,
                   "digit_count: cannot write standard output: Bad file descriptor\n"});
    // The request line was lost at its flush; nothing written since, so
    // the C library no longer has the reason.
    all.push_back({"VowelRatioEndOfInput_Full", "vowel_ratio", "", Output::DevFull,
                   "vowel_ratio: cannot write standard output\n"});
    return all;
}

class OutputFailure : public ::testing::TestWithParam<Case> {};

TEST_P(OutputFailure, IsReportedWithStatusOne)
{
    const Case &row = GetParam();
    harness::Options options;
    options.output = row.output;
    const harness::Result run = harness::run(harness::program(row.program), row.typed, options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(harness::sameBytes(run.err, row.err));
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, OutputFailure, ::testing::ValuesIn(cases()), harness::rowName);

} // namespace
