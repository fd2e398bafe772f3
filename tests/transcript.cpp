/*
 * Judges a finished run of a program from its input bytes alone, by working out what output and
 * exit status they call for. expectTranscript first checks that the run ended by itself and left
 * standard error empty, then chooses the check by program name. Most integer dialogues go through
 * expectDialogue, which replays the input with referenceDialogue, takes that text off the front of
 * the output and checks the rest against the accepted number. income_search is checked in place,
 * since its incomes must be split off first. Random draws are read back from the output and
 * checked for consistency, not predicted.
 */
#include "transcript.h"

#include <cmath>
#include <cstdio>

#include "income_output.h"
#include "program_texts.h"
#include "reference_dialogue.h"
#include "top_average_output.h"

// Each name needs a branch in expectTranscript, which fails for a name it does not know.
const char *const everyProgram[7] = {"income_search", "top_average", "digit_count", "vowel_ratio",
                                     "wallis_pi",     "euler_sum",   "euler_float"};

namespace {

using harness::sameBytes;

// The trace of digits read off the decimal text, from the last digit back.
std::string digitTrace(int number)
{
    const std::string text = std::to_string(number);
    std::string trace;
    int odd = 0;
    // For 1234 the first step gives digit 4 and n:123, and the last gives digit 1 and n:0, since
    // no text is left for the remaining number.
    for (std::size_t length = text.size(); length > 0; --length) {
        const char digit = text[length - 1];
        trace += std::string(" digit:") + digit + " n:" + (length > 1 ? text.substr(0, length - 1) : "0") + " | ";
        odd += (digit - '0') % 2;
    }
    return trace + "\nA szamjegyek szama: " + std::to_string(text.size()) +
           "\nA paratlan szamjegyek szama: " + std::to_string(odd);
}

std::string vowelResult(std::string_view input, int &status)
{
    // The q itself is counted: almaq gives 2 vowels of 5 characters, 40.00. Without a q the whole
    // input counts.
    const std::size_t q = input.find_first_of("qQ");
    const std::string_view counted = q == std::string_view::npos ? input : input.substr(0, q + 1);
    // Empty input shows only the request and exits 1; returning early also keeps the share from
    // dividing by zero.
    status = counted.empty() ? 1 : 0;
    if (counted.empty())
        return vowelRequest;
    int vowels = 0;
    // This goes byte by byte, so an accented letter in UTF-8 adds two to the total and nothing to
    // the vowels.
    for (const char c : counted)
        vowels += std::string_view("aeiouAEIOU").find(c) != std::string_view::npos;
    char share[32];
    std::snprintf(share, sizeof share, "%.2f",
                  static_cast<double>(vowels) / static_cast<double>(counted.size()) * 100.0);
    return vowelRequest + vowelAnswer(std::to_string(vowels), std::to_string(counted.size()), share);
}

// Six decimals of a value between the products of 1000 and 1001 factors.
bool isWallisResult(const std::string &text)
{
    // The 9 is eight characters of number, as in 3.140024, and the line feed.
    const std::string label = "A PI kozelito erteke: ";
    if (text.size() != label.size() + 9 || text.compare(0, label.size(), label) != 0 || text.back() != '\n')
        return false;
    const double value = std::stod(text.substr(label.size()));
    // Even counts approach pi from below and odd ones from above, so the products of 1000 and 1001
    // factors enclose those of every larger count.
    return value >= 3.140024 && value <= 3.143161;
}

void expectDialogue(const DialogueTexts &texts, std::string_view input, const std::string &out,
                    int status, const std::string &program)
{
    const DialogueOutcome dialogue = referenceDialogue(input, texts);
    // substr shortens itself to the output's length, so output cut short fails here; being fatal,
    // this also keeps the next substr within range.
    ASSERT_TRUE(sameBytes(out.substr(0, dialogue.shown.size()), dialogue.shown));
    const std::string result = out.substr(dialogue.shown.size());
    if (!dialogue.accepted) {
        EXPECT_TRUE(sameBytes(result, ""));
        EXPECT_EQ(status, 1);
        return;
    }
    EXPECT_EQ(status, 0);
    const int value = *dialogue.accepted;
    if (program == "top_average") {
        expectListingFor(result, value);
    } else if (program == "digit_count") {
        EXPECT_TRUE(sameBytes(result, digitTrace(value)));
    } else if (program == "wallis_pi") {
        EXPECT_TRUE(isWallisResult(result)) << harness::visible(result);
    } else if (program == "euler_float") {
        EXPECT_TRUE(sameBytes(result, "2.718282\n"));
    }
}

} // namespace

void expectTranscript(const std::string &program, std::string_view input, const harness::Result &run)
{
    SCOPED_TRACE(program + " given " + harness::visible(input.substr(0, 200)) +
                 (input.size() > 200 ? "..." : ""));
    ASSERT_FALSE(run.timedOut) << "did not end";
    ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal;
    EXPECT_TRUE(sameBytes(run.err, ""));

    if (program == "income_search") {
        const IncomeOutput shown = splitIncomeOutput(run.out);
        ASSERT_TRUE(shown.wellFormed) << harness::visible(run.out);
        const DialogueOutcome dialogue = referenceDialogue(input, incomeSearchDialogue);
        // The result line is worked out from the incomes this run printed, because they differ
        // from run to run.
        const std::string result = dialogue.accepted ? resultLine(shown.incomes, *dialogue.accepted) : "";
        EXPECT_TRUE(sameBytes(shown.rest, dialogue.shown + result));
        EXPECT_EQ(run.status, dialogue.accepted ? 0 : 1);
    } else if (program == "vowel_ratio") {
        int status = 0;
        // vowelResult sets status as well, so this must come before the exit status is compared.
        EXPECT_TRUE(sameBytes(run.out, vowelResult(input, status)));
        EXPECT_EQ(run.status, status);
    } else if (program == "euler_sum") {
        EXPECT_TRUE(sameBytes(run.out, "Az e szam kozelitve: 2.718282"));
        EXPECT_EQ(run.status, 0);
    } else if (program == "top_average") {
        expectDialogue(topAverageDialogue, input, run.out, run.status, program);
    } else if (program == "digit_count") {
        expectDialogue(digitCountDialogue, input, run.out, run.status, program);
    } else if (program == "wallis_pi") {
        expectDialogue(wallisPiDialogue, input, run.out, run.status, program);
    } else if (program == "euler_float") {
        expectDialogue(eulerFloatDialogue, input, run.out, run.status, program);
    } else {
        FAIL() << "no transcript known for " << program;
    }
}
