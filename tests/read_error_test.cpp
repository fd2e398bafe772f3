// Standard input that fails: a read error is never taken for the end of
// input. The program shows what the end of input would show at that point,
// says why on standard error, and exits 1.
#include <string>
#include <vector>

#include "harness.h"
#include "income_output.h"
#include "pinned_clock.h"
#include "program_texts.h"

namespace {

using harness::ExactRuns;
using harness::Input;
using harness::sameBytes;

struct Kind {
    const char *name;
    Input input;
    bool afterALine;   // a line is read before the read fails
    const char *reason;
};

const Kind kinds[] = {
    {"Directory", Input::Directory, false, "Is a directory"},
    {"Closed", Input::Closed, false, "Bad file descriptor"},
    {"EmptyNonBlockingPipe", Input::NonBlockingPipe, false, "Resource temporarily unavailable"},
    {"NonBlockingPipeAfterALine", Input::NonBlockingPipe, true, "Resource temporarily unavailable"},
    {"SocketResetAfterALine", Input::ResetSocket, true, "Connection reset by peer"},
};

// What the end of input shows in a dialogue, at once or after one bad line.
std::string dialogueEnd(const DialogueTexts &texts, bool afterALine)
{
    const std::string attempt = texts.prompt + shownParseFailure(texts);
    const std::string ended = texts.parseFailureEndsLine ? "" : "\n";
    return (afterALine ? attempt : "") + attempt + ended;
}

std::vector<harness::ExactRun> cases()
{
    const struct {
        const char *program;
        const DialogueTexts *texts;   // none: vowel_ratio
        std::string drawn;            // shown before the dialogue
    } programs[] = {
        {"income_search", &incomeSearchDialogue, incomeLine(incomesAt(tableSecond))},
        {"top_average", &topAverageDialogue, ""},
        {"digit_count", &digitCountDialogue, ""},
        {"wallis_pi", &wallisPiDialogue, ""},
        {"euler_float", &eulerFloatDialogue, ""},
        {"vowel_ratio", nullptr, ""},
    };
    std::vector<harness::ExactRun> all;
    for (const auto &program : programs) {
        for (const Kind &kind : kinds) {
            harness::ExactRun row;
            row.name = std::string(program.program) + "_" + kind.name;
            row.program = program.program;
            row.options = pinnedAt(tableSecond);
            row.options.input = kind.input;
            if (program.texts != nullptr) {
                row.typed = kind.afterALine ? "abc\n" : "";
                row.out = program.drawn + dialogueEnd(*program.texts, kind.afterALine);
            } else {
                // No result for a count that a failure cut short.
                row.typed = kind.afterALine ? "alma\n" : "";
                row.out = vowelRequest;
            }
            row.status = 1;
            row.err = row.program + ": cannot read standard input: " + kind.reason + "\n";
            all.push_back(row);
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(ReadError, ExactRuns, ::testing::ValuesIn(cases()), harness::rowName);

// Once the q is read, what comes after it cannot change the answer, not
// even a failing read; nor can the rest of a line after an accepted number.
harness::ExactRun failingAfter(const char *name, const char *program, const char *typed, std::string out)
{
    harness::ExactRun row{name, program, typed, std::move(out), 0};
    row.options.input = Input::NonBlockingPipe;
    return row;
}

const harness::ExactRun answeredBeforeTheError[] = {
    failingAfter("VowelRatioQThenError", "vowel_ratio", "almaq", vowelRequest + vowelAnswer("2", "5", "40.00")),
    failingAfter("DialogueNumberLineThenError", "wallis_pi", "1000\n",
                 wallisPiDialogue.prompt + wallisResult(1000)),
};

INSTANTIATE_TEST_SUITE_P(ReadErrorAfterTheAnswer, ExactRuns, ::testing::ValuesIn(answeredBeforeTheError),
                         harness::rowName);

TEST(ReadError, EulerSumReadsNothingSoClosedInputIsNoError)
{
    harness::Options options;
    options.input = Input::Closed;
    const harness::Result run = harness::run(harness::program("euler_sum"), "", options);
    EXPECT_TRUE(sameBytes(run.out, "Az e szam kozelitve: 2.718282"));
    EXPECT_TRUE(sameBytes(run.err, ""));
    EXPECT_EQ(run.status, 0);
}

// Each message is on the screen before the program waits for the rest of
// the bad line it answers.
struct WaitCase {
    const char *program;
    const DialogueTexts *texts;
    const char *answer;   // a value the dialogue accepts
};

void PrintTo(const WaitCase &row, std::ostream *os)
{
    *os << row.program;
}

const WaitCase waitCases[] = {
    {"income_search", &incomeSearchDialogue, "5000000\n"}, {"top_average", &topAverageDialogue, "40\n"},
    {"digit_count", &digitCountDialogue, "1234\n"},        {"wallis_pi", &wallisPiDialogue, "1000\n"},
    {"euler_float", &eulerFloatDialogue, "15\n"},
};

class MessageBeforeWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(MessageBeforeWait, ParseFailureShownWhileTheLineIsUnfinished)
{
    const WaitCase &row = GetParam();
    harness::Conversation talk(harness::program(row.program));
    ASSERT_TRUE(talk.waitFor(row.texts->prompt));
    talk.type("abc");
    EXPECT_TRUE(talk.waitFor(row.texts->parseFailure, std::chrono::seconds(5)))
        << "message not shown before the line feed: " << harness::visible(talk.output());
    talk.type(std::string("\n") + row.answer);
    const harness::Result run = talk.finish();
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(sameBytes(run.err, ""));
}

INSTANTIATE_TEST_SUITE_P(EveryDialogue, MessageBeforeWait, ::testing::ValuesIn(waitCases),
                         [](const auto &row) { return std::string(row.param.program); });

} // namespace
