#pragma once

// Runs a built program as a user would: bytes in on standard input, bytes
// out on standard output and standard error, and the exit status. A run that
// outlives its timeout is killed and marked, so a hang fails one test
// instead of stalling the suite.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sys/types.h>

namespace harness {

using namespace std::chrono_literals;

// Standard input: a pipe fed by the test; closed (`<&-`); a directory, whose
// reads fail; or bytes already waiting when the program starts, then a read
// that fails: in a non-blocking pipe that stays open (EAGAIN), or in a
// loopback socket that the other side has reset (ECONNRESET). For the last
// two the run's input is the bytes that wait. Or a terminal the test types
// at, echo off: in line mode (canonical, where Ctrl-D at the start of a
// line ends the input), or in character mode (non-canonical, each key
// delivered as it is typed).
enum class Input { Pipe, Closed, Directory, NonBlockingPipe, ResetSocket, LineTerminal, CharacterTerminal };
// Standard output: a pipe the test reads; /dev/full; closed; or a terminal
// whose other side has gone, so that every write fails (EIO).
enum class Output { Pipe, DevFull, Closed, HungUpTerminal };

struct Options {
    std::chrono::milliseconds timeout = 10s;
    Input input = Input::Pipe;
    Output output = Output::Pipe;
    // Words put before the program, e.g. {"sh", "-c", "..."}.
    std::vector<std::string> prefix;
    // The second that time() gives the program, through the tests' own
    // preloaded library; none: the real clock.
    std::optional<long> pinnedTime;
    // Every other read of standard input fails with EINTR, through the
    // tests' own preloaded library, which counts them in this file.
    std::string interruptedReadsLog;
};

struct Result {
    std::string out;
    std::string err;
    int status = -1;   // exit status, or -1 when the program did not exit
    int signal = 0;    // the signal that ended it, if any
    bool timedOut = false;
    long peakRssKiB = 0;
};

// Hands out standard input in pieces, for inputs too large to hold at once;
// returns an empty piece when it has no more.
using InputSource = std::function<std::string_view()>;

Result run(const std::string &program, std::string_view input, const Options &options = {});
Result runStreaming(const std::string &program, const InputSource &source,
                    const Options &options = {});

// A running program and our ends of its standard streams (-1: none).
struct Child {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    int err = -1;
    int held = -1;   // kept open until the child ends, so its input never ends
};

// A program driven step by step: wait until a text has been shown, then type.
class Conversation {
public:
    explicit Conversation(const std::string &program, const Options &options = {});
    ~Conversation();
    Conversation(const Conversation &) = delete;
    Conversation &operator=(const Conversation &) = delete;

    // True once the output holds `text` after what earlier waits consumed.
    bool waitFor(std::string_view text, std::chrono::milliseconds timeout = 5s);
    void type(std::string_view bytes);
    void closeInput();
    // Stops reading the program's output, as `| head -c 1` does.
    void closeOutput();
    // Waits for the program to end, standard input left as it is.
    Result finish(std::chrono::milliseconds timeout = 5s);
    const std::string &output() const { return result_.out; }

private:
    bool pump(std::chrono::steady_clock::time_point deadline, const std::function<bool()> &done);
    Child child_;
    std::size_t consumed_ = 0;
    Result result_;
};

// A new file under /tmp holding `content`; its path. The caller removes it.
std::string temporaryFile(std::string_view content);

// `text` written `times` times over.
std::string repeat(std::string_view text, int times);

// Bytes shown so that a failure message makes every byte visible.
std::string visible(std::string_view bytes);

// Exact comparison whose failure shows both byte strings readably and
// where they part.
::testing::AssertionResult sameBytes(std::string_view actual, std::string_view expected);

// One row of an exact-run table: a program, the bytes typed, and exactly
// what it must write and end with. Standard error must be empty unless the
// row says otherwise; the options say how the streams are connected and
// whether the clock is pinned. Tables instantiate ExactRuns with their rows.
struct ExactRun {
    std::string name;
    std::string program;
    std::string typed;
    std::string out;
    int status = 0;
    std::string err;
    Options options;
};

void PrintTo(const ExactRun &row, std::ostream *os);

class ExactRuns : public ::testing::TestWithParam<ExactRun> {};

// Rows whose bytes are typed with standard input kept open, no line feed
// or end of input after them: `out` must be shown within seconds, and then
// the program must have ended with `status` on its own, or, for status -1,
// still be waiting for input.
class AnswersAtOnce : public ::testing::TestWithParam<ExactRun> {};

// The path of a built program, by name.
std::string program(const std::string &name);

// Names the cases of a table after each row's `name`.
inline const auto rowName = [](const auto &row) { return std::string(row.param.name); };


} // namespace harness
