// wallis_pi, euler_sum and euler_float: their readers and their numbers.
#include <optional>
#include <string>

#include "harness.h"
#include "program_texts.h"

namespace {

using harness::ExactRuns;

using namespace std::chrono_literals;
using harness::sameBytes;

const std::string wallisPrompt = wallisPiDialogue.prompt;
const std::string wallisRange = shownRangeMessage(wallisPiDialogue);
const std::string wallisFailure = shownParseFailure(wallisPiDialogue);
const std::string eulerPrompt = eulerFloatDialogue.prompt;
const std::string eulerRange = shownRangeMessage(eulerFloatDialogue);
const std::string eulerFailure = shownParseFailure(eulerFloatDialogue);

struct WallisCase {
    int factors;
    const char *printed;   // 2 x the exact product, from exact fractions, to six decimals
};

void PrintTo(const WallisCase &row, std::ostream *os)
{
    *os << row.factors;
}

const WallisCase wallisCases[] = {
    {1000, "3.140024"}, {1001, "3.143161"}, {1002, "3.140027"}, {1003, "3.143158"},
    {1500, "3.140546"}, {2001, "3.142377"}, {2500, "3.140965"}, {3333, "3.142064"},
    {5000, "3.141279"}, {7777, "3.141795"}, {9998, "3.141436"}, {9999, "3.141750"},
    {10000, "3.141436"},
};

class WallisPi : public ::testing::TestWithParam<WallisCase> {};

TEST_P(WallisPi, PrintsTheProductOfThatManyFactors)
{
    const WallisCase &row = GetParam();
    const harness::Result run =
        harness::run(harness::program("wallis_pi"), std::to_string(row.factors) + "\n");
    EXPECT_TRUE(sameBytes(run.out, wallisPrompt + "A PI kozelito erteke: " + row.printed + "\n"));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(sameBytes(run.err, ""));
}

INSTANTIATE_TEST_SUITE_P(Counts, WallisPi, ::testing::ValuesIn(wallisCases),
                         [](const auto &row) { return std::to_string(row.param.factors); });

const std::string wallisResult1000 = "A PI kozelito erteke: 3.140024\n";
const std::string e = "2.718282\n";

const harness::ExactRun dialogueCases[] = {
    {"WallisBelow", "wallis_pi", "999\n1000\n", wallisPrompt + wallisRange + wallisPrompt + wallisResult1000, 0},
    {"WallisAbove", "wallis_pi", "10001\n1000\n", wallisPrompt + wallisRange + wallisPrompt + wallisResult1000, 0},
    {"WallisLetters", "wallis_pi", "ezer\n1000\n", wallisPrompt + wallisFailure + wallisPrompt + wallisResult1000, 0},
    {"WallisEndOfInput", "wallis_pi", "", wallisPrompt + wallisFailure, 1},
    {"WallisEndAfterRange", "wallis_pi", "5\n", wallisPrompt + wallisRange + wallisPrompt + wallisFailure, 1},
    {"EulerLowerBound", "euler_float", "10\n", eulerPrompt + e, 0},
    {"EulerUpperBound", "euler_float", "20\n", eulerPrompt + e, 0},
    {"EulerBelow", "euler_float", "9\n10\n", eulerPrompt + eulerRange + eulerPrompt + e, 0},
    {"EulerAbove", "euler_float", "21\n20\n", eulerPrompt + eulerRange + eulerPrompt + e, 0},
    {"EulerLetters", "euler_float", "tiz\n10\n", eulerPrompt + eulerFailure + eulerPrompt + e, 0},
    // 40 is out of range; then the point meets the conversion.
    {"EulerDecimalPoint", "euler_float", "40.9\n15\n",
     eulerPrompt + eulerRange + eulerPrompt + eulerFailure + eulerPrompt + e, 0},
    {"EulerEndOfInput", "euler_float", "", eulerPrompt + eulerFailure, 1},
    {"EulerEndAfterRange", "euler_float", "40",
     eulerPrompt + eulerRange + eulerPrompt + eulerFailure, 1},
};

INSTANTIATE_TEST_SUITE_P(SeriesReaders, ExactRuns, ::testing::ValuesIn(dialogueCases),
                         harness::rowName);

TEST(EulerFloat, EveryAcceptedCountPrintsE)
{
    for (int n = 10; n <= 20; ++n) {
        const harness::Result run = harness::run(harness::program("euler_float"), std::to_string(n) + "\n");
        EXPECT_TRUE(sameBytes(run.out, eulerPrompt + e)) << "n = " << n;
        EXPECT_EQ(run.status, 0) << "n = " << n;
    }
}

TEST(EulerSum, PrintsEWithoutReadingAnything)
{
    // Standard input stays open and empty: the program must not wait on it.
    harness::Conversation talk(harness::program("euler_sum"));
    const harness::Result run = talk.finish(5s);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(sameBytes(run.out, "Az e szam kozelitve: 2.718282"));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(sameBytes(run.err, ""));
}

} // namespace
