// top_average: the dialogue for 30..50, the listed values and the average,
// checked against the smallest value that counts for each N.
#include <algorithm>
#include <array>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "pinned_clock.h"
#include "program_texts.h"
#include "top_average_output.h"

namespace {

using harness::ExactRuns;
using harness::sameBytes;

const std::string prompt = topAverageDialogue.prompt;
const std::string rangeMessage = shownRangeMessage(topAverageDialogue);
const std::string parseFailure = shownParseFailure(topAverageDialogue);

// The clock is not pinned here, so the draws are unknown: the values are read back from the
// listing, and the average is worked out from them.
TEST(TopAverage, EveryBoundListsTenValuesAndTheirAverage)
{
    for (int n = 30; n <= 50; ++n) {
        const harness::Result run = harness::run(harness::program("top_average"), std::to_string(n) + "\n");
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the output begins with the prompt. It must be fatal: substr below would throw on
        // output shorter than the prompt.
        ASSERT_EQ(run.out.rfind(prompt, 0), 0u) << harness::visible(run.out);
        expectListingFor(run.out.substr(prompt.size()), n);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(sameBytes(run.err, ""));
    }
}

// Its own texts and bounds, with the draws pinned so that the whole output
// is known.
harness::ExactRun takes(const char *name, const std::string &typed, const std::string &dialogue, int n)
{
    // valuesAt seeds this process's rand() anew for each row, so rows do not depend on their
    // order. The second used there and the one pinned for the program must be the same, or the
    // listings differ.
    return {name, "top_average", typed, dialogue + listingText(valuesAt(tableSecond, n), n), 0, "",
            pinnedAt(tableSecond)};
}

harness::ExactRun ends(const char *name, const std::string &typed, const std::string &dialogue)
{
    // Input ends before a bound is accepted, so the dialogue is the whole output and the status is
    // 1.
    return {name, "top_average", typed, dialogue, 1, "", pinnedAt(tableSecond)};
}

// The 7 in the last row has no line feed: the end of input completes it, it is below 30, and the
// following prompt then finds nothing to read.
const harness::ExactRun dialogueCases[] = {
    takes("LowerBound", "30\n", prompt, 30),
    takes("UpperBound", "50\n", prompt, 50),
    takes("OneBelow", "29\n30\n", prompt + rangeMessage + prompt, 30),
    takes("OneAbove", "51\n50\n", prompt + rangeMessage + prompt, 50),
    takes("Letters", "negyven\n40\n", prompt + parseFailure + prompt, 40),
    ends("EndOfInput", "", prompt + parseFailure),
    ends("EndAfterRangeMessage", "7", prompt + rangeMessage + prompt + parseFailure),
};

INSTANTIATE_TEST_SUITE_P(TopAverage, ExactRuns, ::testing::ValuesIn(dialogueCases),
                         harness::rowName);

// Fixed draws: a run under a pinned clock at a second whose draws fit `wanted`.
struct PinnedCase {
    const char *name;
    int n;
    // Applied twice, first to trial draws in this process and then to the values the program
    // listed, so it must depend on the values alone.
    std::function<bool(const std::vector<int> &)> wanted;
    std::string average;   // the average these draws must give
};

void PrintTo(const PinnedCase &row, std::ostream *os)
{
    *os << row.name;
}

bool drew(const std::vector<int> &values, int value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// 85 percent of 30 is 25.5, so 26 is the first value that counts. For 50 the limit is 42.5: 45 +
// 47 + 50 = 142 gives 14.2 when divided by ten, where dividing by the three counted values would
// give 47.33. For 40 the limit is exactly 34, so drawing both 34 and 33 tests each side of it.
const PinnedCase pinnedCases[] = {
    {"NothingReachesThreshold", 30,
     [](const std::vector<int> &values) {
         return std::all_of(values.begin(), values.end(), [](int v) { return v < 26; });
     },
     "0.000000"},
    {"DivisorIsAlwaysTen", 50,
     [](const std::vector<int> &values) {
         std::vector<int> counted;
         for (const int v : values)
             if (v >= 43)
                 counted.push_back(v);
         // The draws come in any order, so they are sorted before being compared. The equality
         // also demands that exactly these three values reach 43.
         std::sort(counted.begin(), counted.end());
         return counted == std::vector<int>{45, 47, 50};
     },
     "14.200000"},
    {"FortyCountsThirtyFourNotThirtyThree", 40,
     [](const std::vector<int> &values) { return drew(values, 34) && drew(values, 33); }, ""},
};

class TopAveragePinned : public ::testing::TestWithParam<PinnedCase> {};

TEST_P(TopAveragePinned, AverageOfTheDrawnValues)
{
    const PinnedCase &row = GetParam();
    // drawValues continues rand() from its current state, so each trial must call it just once,
    // straight after seeding: a second call would give the eleventh to twentieth values, which the
    // program does not list.
    const long second = findSecond([&] { return row.wanted(drawValues(row.n)); });
    ASSERT_NE(second, -1);

    const harness::Result run =
        harness::run(harness::program("top_average"), std::to_string(row.n) + "\n", pinnedAt(second));
    ASSERT_EQ(run.out.rfind(prompt, 0), 0u) << harness::visible(run.out) << harness::visible(run.err);
    const Listing listing = readListing(run.out.substr(prompt.size()));
    ASSERT_TRUE(listing.wellFormed) << harness::visible(run.out);
    // Without this check, a program that drew other values would show up as a wrong average
    // instead of a clock that was not pinned.
    ASSERT_TRUE(row.wanted(listing.values)) << "the pinned clock did not give the expected draws";
    // An empty average in the row means that the draws are not fully fixed, so the expected one is
    // computed from the listing.
    EXPECT_TRUE(sameBytes(listing.average, row.average.empty() ? expectedAverage(listing.values, row.n)
                                                               : row.average));
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(FixedDraws, TopAveragePinned, ::testing::ValuesIn(pinnedCases),
                         harness::rowName);

} // namespace
