// income_search as a user meets it: the incomes it shows decide what to type.
#include <algorithm>
#include <string>

#include "harness.h"
#include "income_output.h"
#include "pinned_clock.h"
#include "program_texts.h"

namespace {

using harness::ExactRuns;
using harness::sameBytes;

const std::string prompt = incomeSearchDialogue.prompt;

// Types `pick` of the incomes shown; returns the result and what was shown.
struct Answered {
    harness::Result run;
    IncomeOutput shown;
    // Stays 0 when the conversation fails before anything is typed.
    int typed = 0;
};

// Holds one conversation: wait for the prompt, parse the incomes already shown, let pick choose
// from them, type the choice and collect the finished run. It returns a value, so it cannot use
// ASSERT macros; it records a failure and returns what it has, and the caller's own checks then
// run on those defaults.
template <class Pick>
Answered answerShownIncomes(Pick pick)
{
    Answered answered;
    harness::Conversation talk(harness::program("income_search"));
    if (!talk.waitFor(prompt)) {
        ADD_FAILURE() << "no prompt on the screen; shown: " << harness::visible(talk.output());
        return answered;
    }
    // The incomes are printed before the prompt, so once the prompt has appeared their line is
    // complete and can be parsed.
    answered.shown = splitIncomeOutput(talk.output());
    if (!answered.shown.wellFormed) {
        ADD_FAILURE() << "line of incomes malformed: " << harness::visible(talk.output());
        return answered;
    }
    answered.typed = pick(answered.shown.incomes);
    talk.type(std::to_string(answered.typed) + "\n");
    answered.run = talk.finish();
    return answered;
}

// What the whole run showed after the line of incomes, which must not change.
std::string dialogueOf(const Answered &answered)
{
    // Parses the finished output again from its start and compares it with the incomes seen at the
    // prompt. A mismatch is recorded but does not stop the caller, which still gets the text to
    // compare.
    const IncomeOutput whole = splitIncomeOutput(answered.run.out);
    EXPECT_TRUE(whole.wellFormed && whole.incomes == answered.shown.incomes)
        << harness::visible(answered.run.out);
    return whole.rest;
}

// Its own texts and bounds, with the draws pinned so that the whole output
// is known.
const std::array<int, 12> pinnedIncomes = incomesAt(tableSecond);
const std::string rangeMessage = shownRangeMessage(incomeSearchDialogue);
const std::string parseFailure = shownParseFailure(incomeSearchDialogue);

// A row for a run that ends with an accepted number. The income must equal the last number in
// typed, because the expected result line is worked out from it.
harness::ExactRun takes(const char *name, const std::string &typed, const std::string &dialogue, int income)
{
    return {name, "income_search", typed,
            incomeLine(pinnedIncomes) + dialogue + resultLine(pinnedIncomes, income), 0, "",
            pinnedAt(tableSecond)};
}

// A row for a run whose input ends before a valid number: no result line follows the dialogue, and
// the status is 1.
harness::ExactRun ends(const char *name, const std::string &typed, const std::string &dialogue)
{
    return {name, "income_search", typed, incomeLine(pinnedIncomes) + dialogue, 1, "",
            pinnedAt(tableSecond)};
}

// Index 4 is month 5. The expected month still comes from resultLine, which would name an earlier
// month if the same income had been drawn before. This must stay below pinnedIncomes, since
// globals in one file are initialised from top to bottom.
const int fifthMonth = pinnedIncomes[4];

// Each row spells out the prompts in order. In OneBelow, 999999 draws the range message and a
// second prompt, then 1000000 is accepted. In EndAfterRangeMessage, 12 has no line feed but is
// still read as a number out of range; the next read then meets the end of input and gives the
// parse failure.
const harness::ExactRun cases[] = {
    takes("LowerBound", "1000000\n", prompt, 1000000),
    takes("UpperBound", "10000000\n", prompt, 10000000),
    takes("OneBelow", "999999\n1000000\n", prompt + rangeMessage + prompt, 1000000),
    takes("OneAbove", "10000001\n10000000\n", prompt + rangeMessage + prompt, 10000000),
    takes("DrawnIncome", std::to_string(fifthMonth) + "\n", prompt, fifthMonth),
    takes("Letters", "abc\n" + std::to_string(fifthMonth) + "\n", prompt + parseFailure + prompt,
          fifthMonth),
    ends("EndOfInput", "", prompt + parseFailure),
    ends("EndAfterRangeMessage", "12", prompt + rangeMessage + prompt + parseFailure),
};

INSTANTIATE_TEST_SUITE_P(IncomeSearch, ExactRuns, ::testing::ValuesIn(cases),
                         harness::rowName);

TEST(IncomeSearch, ShownIncomesLieInRange)
{
    // These runs are not pinned, so the draws follow the real time; runs that start within the
    // same second show the same incomes.
    for (int i = 0; i < 5; ++i) {
        const harness::Result run = harness::run(harness::program("income_search"), "1000000\n");
        const IncomeOutput shown = splitIncomeOutput(run.out);
        ASSERT_TRUE(shown.wellFormed) << harness::visible(run.out);
        for (const int income : shown.incomes) {
            EXPECT_GE(income, 1000000);
            EXPECT_LE(income, 10000000);
        }
    }
}

TEST(IncomeSearch, OutputHasLabelIncomesPromptAndOneResultLine)
{
    const harness::Result run = harness::run(harness::program("income_search"), "1000000\n");
    const IncomeOutput shown = splitIncomeOutput(run.out);
    ASSERT_TRUE(shown.wellFormed) << harness::visible(run.out);
    // The prompt opens the second line; the result is the third and last.
    ASSERT_EQ(shown.rest.rfind(prompt, 0), 0u) << harness::visible(shown.rest);
    // One line feed in total, and that one at the very end, means exactly one line follows the
    // prompt.
    const std::string after = shown.rest.substr(prompt.size());
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1);
    EXPECT_EQ(after.back(), '\n');
    EXPECT_EQ(run.status, 0);
}

TEST(IncomeSearch, FirstMonthFound)
{
    // The first income is month 1 whatever the later draws are, so the expected text can be
    // written out in full.
    const Answered answered = answerShownIncomes([](const auto &incomes) { return incomes.front(); });
    EXPECT_TRUE(sameBytes(dialogueOf(answered), prompt + "Az adott bevetel a 1. honapban volt.\n"));
    EXPECT_EQ(answered.run.status, 0);
}

TEST(IncomeSearch, LastMonthFoundAsItsEarliestMonth)
{
    const Answered answered = answerShownIncomes([](const auto &incomes) { return incomes.back(); });
    // Month 12 unless the same income was drawn earlier.
    EXPECT_TRUE(sameBytes(dialogueOf(answered),
                          prompt + resultLine(answered.shown.incomes, answered.typed)));
    EXPECT_EQ(answered.run.status, 0);
}

TEST(IncomeSearch, AbsentIncomeNotFound)
{
    const Answered answered = answerShownIncomes([](const auto &incomes) {
        int absent = 1000000;
        // Twelve incomes can occupy at most twelve values, so the search ends at 1000012 at the
        // latest. That is well inside the accepted range, so the answer is looked up and not
        // refused.
        while (std::find(incomes.begin(), incomes.end(), absent) != incomes.end())
            ++absent;
        return absent;
    });
    EXPECT_TRUE(sameBytes(dialogueOf(answered), prompt + "Nem talalhato az adott bevetel indexe.\n"));
    EXPECT_EQ(answered.run.status, 0);
}

TEST(IncomeSearch, RepeatedPromptIsShownBeforeWaiting)
{
    harness::Conversation talk(harness::program("income_search"));
    ASSERT_TRUE(talk.waitFor(prompt));
    talk.type("999\n");
    // Waits for the message and the prompt together, because the prompt alone is already in the
    // output from the first time it was shown.
    ASSERT_TRUE(talk.waitFor(shownRangeMessage(incomeSearchDialogue) + prompt)) << harness::visible(talk.output());
    talk.type("abc\n");
    ASSERT_TRUE(talk.waitFor(shownParseFailure(incomeSearchDialogue) + prompt)) << harness::visible(talk.output());
    talk.type("1000000\n");
    EXPECT_EQ(talk.finish().status, 0);
}

TEST(IncomeSearch, EqualIncomesReportTheEarlierMonth)
{
    int twice = 0;
    // The seed is set before each call, so the lambda must draw exactly as the program does.
    // Twelve draws form 66 pairs over 9000001 values, so about one second in 136000 has an equal
    // pair, and the 20 million seconds searched should hold many.
    const long second = findSecond([&] {
        const std::array<int, 12> drawn = drawIncomes();
        for (std::size_t i = 0; i < drawn.size(); ++i)
            for (std::size_t j = i + 1; j < drawn.size(); ++j)
                if (drawn[i] == drawn[j]) {
                    // The search stops at the first hit, so this value belongs to the second that
                    // is returned.
                    twice = drawn[i];
                    return true;
                }
        return false;
    });
    ASSERT_NE(second, -1) << "no second with two equal draws found";

    const harness::Result run =
        harness::run(harness::program("income_search"), std::to_string(twice) + "\n", pinnedAt(second));
    const IncomeOutput shown = splitIncomeOutput(run.out);
    ASSERT_TRUE(shown.wellFormed) << harness::visible(run.out) << harness::visible(run.err);
    const auto first = std::find(shown.incomes.begin(), shown.incomes.end(), twice);
    // Both finds check that the program really drew the pair; without them, a clock that was not
    // pinned would look like a wrong month.
    ASSERT_NE(first, shown.incomes.end()) << "the pinned clock did not give the expected draws";
    ASSERT_NE(std::find(first + 1, shown.incomes.end(), twice), shown.incomes.end())
        << "the pinned clock did not give the expected draws";

    // Turns the position into a month counted from 1: a first match at index 2 is month 3.
    const auto month = first - shown.incomes.begin() + 1;
    EXPECT_TRUE(sameBytes(shown.rest,
                          prompt + "Az adott bevetel a " + std::to_string(month) + ". honapban volt.\n"));
    EXPECT_EQ(run.status, 0);
}

} // namespace
