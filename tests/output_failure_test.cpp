// Output that cannot be written: every program finishes with status 1 and
// says so in one line on standard error.
#include <string>

#include "harness.h"

namespace {

struct Case {
    const char *program;
    std::string typed;   // an input that reaches the result
};

void PrintTo(const Case &row, std::ostream *os)
{
    *os << row.program;
}

const Case cases[] = {
    {"income_search", "5000000\n"}, {"top_average", "40\n"}, {"digit_count", "1234\n"},
    {"vowel_ratio", "alma\nq\n"},   {"wallis_pi", "1000\n"}, {"euler_sum", ""},
    {"euler_float", "15\n"},
};

class OutputFailure : public ::testing::TestWithParam<Case> {};

void expectReportedFailure(const harness::Result &run)
{
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << harness::visible(run.err);
}

TEST_P(OutputFailure, FullDeviceGivesStatusOne)
{
    harness::Options options;
    options.output = harness::Output::DevFull;
    expectReportedFailure(harness::run(harness::program(GetParam().program), GetParam().typed, options));
}

TEST_P(OutputFailure, ClosedOutputGivesStatusOne)
{
    harness::Options options;
    options.output = harness::Output::Closed;
    expectReportedFailure(harness::run(harness::program(GetParam().program), GetParam().typed, options));
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, OutputFailure, ::testing::ValuesIn(cases),
                         [](const auto &row) { return std::string(row.param.program); });

} // namespace
