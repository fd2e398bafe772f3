// top_average: the dialogue for 30..50, the listed values and the average,
// checked against the smallest value that counts for each N.
#include <algorithm>
#include <array>
#include <functional>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "pinned_clock.h"
#include "program_texts.h"
#include "top_average_output.h"

namespace {

using harness::sameBytes;

const std::string prompt = topAverageDialogue.prompt;
const std::string rangeMessage = shownRangeMessage(topAverageDialogue);
const std::string parseFailure = shownParseFailure(topAverageDialogue);

TEST(TopAverage, EveryBoundListsTenValuesAndTheirAverage)
{
    for (int n = 30; n <= 50; ++n) {
        const harness::Result run = harness::run(harness::program("top_average"), std::to_string(n) + "\n");
        ASSERT_EQ(run.out.rfind(prompt, 0), 0u) << harness::visible(run.out);
        expectListingFor(run.out.substr(prompt.size()), n);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(sameBytes(run.err, ""));
    }
}

struct DialogueCase {
    const char *name;
    std::string typed;
    std::string dialogue;
    std::optional<int> accepted;
};

void PrintTo(const DialogueCase &row, std::ostream *os)
{
    *os << row.name;
}

const DialogueCase dialogueCases[] = {
    {"LowerBound", "30\n", prompt, 30},
    {"UpperBound", "50\n", prompt, 50},
    {"OneBelow", "29\n30\n", prompt + rangeMessage + prompt, 30},
    {"OneAbove", "51\n50\n", prompt + rangeMessage + prompt, 50},
    {"NumberThenLetters", "12abc\n40\n", prompt + rangeMessage + prompt + parseFailure + prompt, 40},
    {"SecondNumberTakenFromSameLine", "7 40\n", prompt + rangeMessage + prompt, 40},
    {"ThreeOutOfRange", "5 6 7\n40\n",
     prompt + rangeMessage + prompt + rangeMessage + prompt + rangeMessage + prompt, 40},
    {"DecimalPointStopsNumber", "40.9\n", prompt, 40},
    {"PlusSign", "+40\n", prompt, 40},
    {"MinusSign", "-40\n40\n", prompt + rangeMessage + prompt, 40},
    {"LeadingZero", "040\n", prompt, 40},
    {"HexIsZeroThenLetter", "0x10\n40\n", prompt + rangeMessage + prompt + parseFailure + prompt, 40},
    {"LineOfLetters", "negyven\n40\n", prompt + parseFailure + prompt, 40},
    {"EndOfInput", "", prompt + parseFailure, std::nullopt},
    {"EndAfterRangeMessage", "7", prompt + rangeMessage + prompt + parseFailure, std::nullopt},
};

class TopAverageDialogue : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(TopAverageDialogue, ShowsExactlyTheseBytes)
{
    const DialogueCase &row = GetParam();
    const harness::Result run = harness::run(harness::program("top_average"), row.typed);
    ASSERT_FALSE(run.timedOut);
    ASSERT_TRUE(sameBytes(run.out.substr(0, row.dialogue.size()), row.dialogue));
    if (row.accepted) {
        expectListingFor(run.out.substr(row.dialogue.size()), *row.accepted);
        EXPECT_EQ(run.status, 0);
    } else {
        EXPECT_TRUE(sameBytes(run.out, row.dialogue));
        EXPECT_EQ(run.status, 1);
    }
    EXPECT_TRUE(sameBytes(run.err, ""));
}

INSTANTIATE_TEST_SUITE_P(Bounds30To50, TopAverageDialogue, ::testing::ValuesIn(dialogueCases),
                         harness::rowName);

// Fixed draws: a run under a pinned clock at a second whose draws fit `wanted`.
struct PinnedCase {
    const char *name;
    int n;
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
    const long second = findSecond([&] {
        std::vector<int> values;
        for (int i = 0; i < 10; ++i)
            values.push_back(std::rand() % row.n + 1);
        return row.wanted(values);
    });
    ASSERT_NE(second, -1);

    harness::Options pinned;
    pinned.pinnedTime = second;
    const harness::Result run =
        harness::run(harness::program("top_average"), std::to_string(row.n) + "\n", pinned);
    ASSERT_EQ(run.out.rfind(prompt, 0), 0u) << harness::visible(run.out) << harness::visible(run.err);
    const Listing listing = readListing(run.out.substr(prompt.size()));
    ASSERT_TRUE(listing.wellFormed) << harness::visible(run.out);
    ASSERT_TRUE(row.wanted(listing.values)) << "the pinned clock did not give the expected draws";
    EXPECT_TRUE(sameBytes(listing.average, row.average.empty() ? expectedAverage(listing.values, row.n)
                                                               : row.average));
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(FixedDraws, TopAveragePinned, ::testing::ValuesIn(pinnedCases),
                         harness::rowName);

} // namespace
