// wallis_pi, euler_sum and euler_float: their readers and their numbers.
#include <string>
#include <vector>

#include "harness.h"
#include "program_texts.h"

namespace {

using harness::ExactRuns;
using namespace std::chrono_literals;
using harness::sameBytes;

// The dialogue texts are inline variables defined in a header included above, so they are
// initialized before these copies and before the case tables below that join them.
const std::string wallisPrompt = wallisPiDialogue.prompt;
const std::string wallisRange = shownRangeMessage(wallisPiDialogue);
const std::string wallisFailure = shownParseFailure(wallisPiDialogue);
const std::string eulerPrompt = eulerFloatDialogue.prompt;
const std::string eulerRange = shownRangeMessage(eulerFloatDialogue);
const std::string eulerFailure = shownParseFailure(eulerFloatDialogue);

// The product for every count whose exact value is known.
std::vector<harness::ExactRun> wallisCounts()
{
    std::vector<harness::ExactRun> rows;
    // The map's keys are unique, so the names built from them, such as Factors1000, are too. Even
    // and odd counts both occur, because their products fall on opposite sides of pi.
    for (const auto &known : wallisPrinted) {
        const std::string factors = std::to_string(known.first);
        rows.push_back({"Factors" + factors, "wallis_pi", factors + "\n",
                        wallisPrompt + wallisResult(known.first), 0});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(WallisPi, ExactRuns, ::testing::ValuesIn(wallisCounts()), harness::rowName);

const std::string wallisResult1000 = wallisResult(1000);
// euler_float ends its line, whereas euler_sum prints the same digits without a line feed; the
// comparison is byte for byte, so the two cannot share this text.
const std::string e = "2.718282\n";

// A row that ends without an accepted number expects status 1 and the parse failure as its last
// text. In EulerEndAfterRange the end of input completes the 40, which is above 20 and gets the
// range message; only the next prompt meets the end.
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
    {"EulerEndOfInput", "euler_float", "", eulerPrompt + eulerFailure, 1},
    {"EulerEndAfterRange", "euler_float", "40",
     eulerPrompt + eulerRange + eulerPrompt + eulerFailure, 1},
};

INSTANTIATE_TEST_SUITE_P(SeriesReaders, ExactRuns, ::testing::ValuesIn(dialogueCases),
                         harness::rowName);

TEST(EulerFloat, EveryAcceptedCountPrintsE)
{
    // Both bounds are included. To print as 2.718282 a sum must lie between about 2.7182815 and
    // 2.7182825, so the shortest sum must already be that close to e.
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
    // Nothing is typed before this, so a program that waited for input would use up the five
    // seconds and show as timedOut.
    const harness::Result run = talk.finish(5s);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(sameBytes(run.out, "Az e szam kozelitve: 2.718282"));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(sameBytes(run.err, ""));
}

} // namespace
