// Input nobody planned for, and standard streams in every state: no program
// may crash, hang, grow its memory, read past what it needs or report
// success after a failure.
#include <algorithm>
#include <csignal>
#include <random>

#include <stdlib.h>
#include <unistd.h>
#include <string>

#include "harness.h"
#include "program_texts.h"
#include "transcript.h"

namespace {

using namespace std::chrono_literals;
using harness::sameBytes;

class EveryProgram : public ::testing::TestWithParam<const char *> {};

std::string programName(const ::testing::TestParamInfo<const char *> &row)
{
    return row.param;
}

// Streams made of the pieces the dialogue and the counting care about:
// numbers near every program's bounds and far beyond them, white space of
// every kind, signs, letters, q and Q, and arbitrary bytes.
std::string randomStream(std::mt19937 &random)
{
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    static const char *const pieces[] = {" ", "\n", "\n", "\t", "\r\n", "\f", "\v", "+", "-", "0",
                                         "x", "q", "Q", "a", "E", "abc", ".", "0x", "\xC3\xB3"};
    std::string stream;
    for (int count = pick(0, 12); count > 0; --count) {
        switch (pick(0, 9)) {
        case 0: stream += std::to_string(pick(0, 60)); break;
        case 1: stream += std::to_string(pick(900, 11000)); break;
        case 2: stream += std::to_string(pick(990000, 10000010)); break;
        case 3: stream += std::to_string(pick(INT32_MIN, INT32_MAX)); break;
        case 4: stream += std::string(static_cast<std::size_t>(pick(1, 25)), static_cast<char>('0' + pick(0, 9))); break;
        case 5:
        case 6: stream += pieces[pick(0, sizeof pieces / sizeof pieces[0] - 1)]; break;
        case 7: stream += static_cast<char>(pick(0, 255)); break;
        default: stream += pick(0, 1) ? "\n" : " "; break;
        }
    }
    return stream;
}

TEST_P(EveryProgram, RandomStreamsGiveTheExactTranscript)
{
    const std::string name = GetParam();
    // A fixed seed per program, so that a failure can be replayed.
    std::mt19937 random(20261222u + static_cast<unsigned>(name.size()) * 7919u + static_cast<unsigned>(name[0]));
    for (int i = 0; i < 300 && !HasFailure(); ++i) {
        const std::string input = randomStream(random);
        SCOPED_TRACE("stream " + std::to_string(i));
        expectTranscript(name, input, harness::run(harness::program(name), input));
    }
}

TEST_P(EveryProgram, EmptyInputEndsAtOnce)
{
    harness::Options options;
    options.timeout = 5s;
    expectTranscript(GetParam(), "", harness::run(harness::program(GetParam()), "", options));
}

INSTANTIATE_TEST_SUITE_P(Hostile, EveryProgram, ::testing::ValuesIn(everyProgram), programName);

// Like `| head -c 1`: the reader takes the first byte and goes. The program
// ends quietly, by the default action of SIGPIPE, and writes no complaint.
struct EarlyReaderCase {
    const char *name;   // the program
    const char *firstShown;
    const char *answer;
};

void PrintTo(const EarlyReaderCase &row, std::ostream *os)
{
    *os << row.name;
}

const EarlyReaderCase earlyReaderCases[] = {
    {"income_search", "A", "5000000\n"}, {"top_average", "A", "40\n"},
    {"digit_count", "K", "1234\n"},      {"vowel_ratio", "A", "alma\nq\n"},
    {"wallis_pi", "A", "1000\n"},        {"euler_float", "A", "15\n"},
};

class EarlyReader : public ::testing::TestWithParam<EarlyReaderCase> {};

TEST_P(EarlyReader, EndsTheProgramQuietly)
{
    const EarlyReaderCase &row = GetParam();
    harness::Conversation talk(harness::program(row.name));
    ASSERT_TRUE(talk.waitFor(row.firstShown));
    talk.closeOutput();
    // The answer can only be written after the reader has gone.
    talk.type(row.answer);
    talk.closeInput();
    const harness::Result run = talk.finish(5s);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_TRUE(sameBytes(run.err, ""));
}

INSTANTIATE_TEST_SUITE_P(Hostile, EarlyReader, ::testing::ValuesIn(earlyReaderCases), harness::rowName);


// One line of 64 MiB of letters, then a valid answer.
struct LongLineCase {
    const char *name;   // the program
    std::string answer;
};

void PrintTo(const LongLineCase &row, std::ostream *os)
{
    *os << row.name;
}

const LongLineCase longLineCases[] = {
    {"income_search", "5000000\n"}, {"top_average", "40\n"}, {"digit_count", "1234\n"},
    {"wallis_pi", "1000\n"},       {"euler_float", "15\n"},  {"vowel_ratio", "q"},
};

class LongLine : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLine, RightResultInMemoryThatDoesNotGrow)
{
    const LongLineCase &row = GetParam();
    const std::size_t lineLength = 64u << 20;
    const std::string piece(1u << 20, 'x');
    const std::string ending = row.name == std::string("vowel_ratio") ? row.answer : "\n" + row.answer;
    std::size_t sent = 0;
    const harness::InputSource source = [&]() -> std::string_view {
        if (sent < lineLength) {
            sent += piece.size();
            return piece;
        }
        if (sent == lineLength) {
            ++sent;
            return ending;
        }
        return {};
    };
    harness::Options options;
    options.timeout = 120s;
    const harness::Result large = harness::runStreaming(harness::program(row.name), source, options);
    const harness::Result small = harness::run(harness::program(row.name), "xxxx" + ending);

    if (row.name == std::string("vowel_ratio")) {
        EXPECT_TRUE(sameBytes(large.out, vowelRequest + vowelAnswer("0", "67108865", "0.00")));
        EXPECT_EQ(large.status, 0);
    } else {
        // A line of letters is dropped whole, whatever its length.
        expectTranscript(row.name, "xxxx" + ending, large);
    }
    expectTranscript(row.name, "xxxx" + ending, small);
    // The child's peak includes the test's own image it was forked from, so
    // this is an upper bound; what matters is that the line does not add to it.
    RecordProperty("peak_rss_kib", std::to_string(large.peakRssKiB));
    EXPECT_LE(large.peakRssKiB, small.peakRssKiB + 1024) << "peak memory grew with the line";
}

INSTANTIATE_TEST_SUITE_P(Hostile, LongLine, ::testing::ValuesIn(longLineCases), harness::rowName);

// The counts are int: past INT_MAX characters without a q the program stops,
// shows the counts it has, and says on standard error why it did not go on.
// Input that ends right at INT_MAX is an ordinary end.
struct LimitCase {
    const char *name;
    std::size_t length;   // bytes of x, then the end of input
    const char *err;
    int status;
};

void PrintTo(const LimitCase &row, std::ostream *os)
{
    *os << row.name;
}

const LimitCase limitCases[] = {
    {"EndAtIntMax", 2147483647u, "", 0},
    {"OneByteBeyond", 2147483648u, "vowel_ratio: stopped after 2147483647 characters without a q\n", 1},
};

class VowelRatioLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(VowelRatioLimit, CountsUpToIntMax)
{
    const LimitCase &row = GetParam();
    const std::string piece(1u << 20, 'x');
    std::size_t sent = 0;
    const harness::InputSource source = [&]() -> std::string_view {
        const std::size_t size = std::min(piece.size(), row.length - sent);
        sent += size;
        return std::string_view(piece).substr(0, size);
    };
    harness::Options options;
    options.timeout = 300s;
    const harness::Result run = harness::runStreaming(harness::program("vowel_ratio"), source, options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(sameBytes(run.out, vowelRequest + vowelAnswer("0", "2147483647", "0.00")));
    EXPECT_EQ(run.status, row.status);
    EXPECT_TRUE(sameBytes(run.err, row.err));
}

INSTANTIATE_TEST_SUITE_P(Hostile, VowelRatioLimit, ::testing::ValuesIn(limitCases), harness::rowName);

// Every byte value but q and Q, over and over: ten vowels in each block of
// 254, and blocks that straddle every buffer edge, then the q.
TEST(VowelRatioLarge, CountsEveryByteOfALargeInput)
{
    std::string block;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != 'q' && byte != 'Q')
            block += static_cast<char>(byte);
    const std::size_t blocks = 264000;   // about 64 MiB
    std::string chunk;
    for (int i = 0; i < 1000; ++i)
        chunk += block;
    std::size_t sent = 0;
    const std::string end = "q and nothing after it counts: aeiou";
    const harness::InputSource source = [&]() -> std::string_view {
        if (sent < blocks) {
            sent += 1000;
            return chunk;
        }
        if (sent++ == blocks)
            return end;
        return {};
    };
    harness::Options options;
    options.timeout = 120s;
    const harness::Result run = harness::runStreaming(harness::program("vowel_ratio"), source, options);
    const std::string characters = std::to_string(blocks * 254 + 1);
    const std::string vowels = std::to_string(blocks * 10);
    EXPECT_TRUE(sameBytes(run.out, vowelRequest + vowelAnswer(vowels, characters, "3.94")));
    EXPECT_EQ(run.status, 0);
}

// Standard input as a file shared with the next command: what a program
// leaves unread is what the next one gets, so a byte read too many shows.
struct SharedFileCase {
    const char *name;
    const char *program;
    std::string content;
    std::string expected;   // the program's output, a bar, then what cat found
};

void PrintTo(const SharedFileCase &row, std::ostream *os)
{
    *os << row.name;
}

const std::string digitPrompt = digitCountDialogue.prompt;
const std::string trace1234 = digitCountTrace1234 + digitCountCounts(4, 2);
const std::string eulerPrompt = eulerFloatDialogue.prompt;
const std::string eulerFailure = shownParseFailure(eulerFloatDialogue);

const SharedFileCase sharedFileCases[] = {
    {"VowelRatioStopsAtQ", "vowel_ratio", "abqcd\nef\n",
     vowelRequest + vowelAnswer("1", "3", "33.33") + "|cd\nef\n"},
    {"VowelRatioStopsAtUpperQ", "vowel_ratio", std::string(100000, 'e') + "Qrest",
     vowelRequest + vowelAnswer("100000", "100001", "100.00") + "|rest"},
    {"DialogueStopsAfterNumber", "digit_count", "1234 and the rest\nnext line\n",
     digitPrompt + trace1234 + "| and the rest\nnext line\n"},
    {"WallisPiStopsAfterTheLine", "wallis_pi", "1000\nrest\n",
     wallisPiDialogue.prompt + wallisResult(1000) + "|\nrest\n"},
    {"DialogueDropsOnlyTheBadLine", "euler_float", std::string(100000, 'x') + "\n15\ntail",
     eulerPrompt + eulerFailure + eulerPrompt + "2.718282\n|\ntail"},
};

class SharedFile : public ::testing::TestWithParam<SharedFileCase> {};

TEST_P(SharedFile, NextCommandGetsWhatWasNotNeeded)
{
    const SharedFileCase &row = GetParam();
    const std::string path = harness::temporaryFile(row.content);
    harness::Options options;
    options.prefix = {"sh", "-c", std::string("{ \"$0\"; printf '|'; cat; } < ") + path};
    const harness::Result run = harness::run(harness::program(row.program), "", options);
    ::unlink(path.c_str());
    EXPECT_TRUE(sameBytes(run.out, row.expected));
    EXPECT_TRUE(sameBytes(run.err, ""));
}

INSTANTIATE_TEST_SUITE_P(Hostile, SharedFile, ::testing::ValuesIn(sharedFileCases), harness::rowName);

} // namespace
