// The harness itself: a hang must fail its test quickly, and a mismatch must
// show the bytes.
#include <csignal>
#include <string>

#include "harness.h"

namespace {

using namespace std::chrono_literals;

TEST(Harness, KillsARunThatOutlivesItsTimeout)
{
    // vowel_ratio waits for a q that never comes.
    const std::string piece(4096, 'x');
    // The limit is set far below the 5 s allowed at the end, so a slow machine still passes while
    // a run that is not killed fails.
    harness::Options options;
    options.timeout = 300ms;
    const auto started = std::chrono::steady_clock::now();
    // The source returns the same 4096 bytes on each call and never an empty view, so the input
    // does not end by itself.
    const harness::Result run = harness::runStreaming(
        harness::program("vowel_ratio"), [&]() -> std::string_view { return piece; }, options);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(run.status, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(Harness, ConversationTimesOutOnAProgramThatWaits)
{
    harness::Conversation talk(harness::program("vowel_ratio"));
    EXPECT_FALSE(talk.waitFor("never shown", 200ms));
    const harness::Result run = talk.finish(200ms);
    EXPECT_TRUE(run.timedOut);
}

TEST(Harness, MismatchShowsBothByteStringsAndWhereTheyPart)
{
    // The explicit length 5 keeps the NUL, where a plain literal would be cut. Both strings start
    // with ab and part at index 2, line feed against carriage return.
    const ::testing::AssertionResult result = harness::sameBytes(std::string("ab\n\0c", 5), "ab\r\n");
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("offset 2"), std::string::npos) << message;
    EXPECT_NE(message.find("\"ab\\n\\x00c\""), std::string::npos) << message;
    EXPECT_NE(message.find("\"ab\\r\\n\""), std::string::npos) << message;
}

} // namespace
