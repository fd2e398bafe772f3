/*
 * Starts a program with its standard streams connected as the options ask, moves bytes both ways
 * under a deadline, and collects output, exit status and peak memory. spawn makes the Child,
 * pumpChild polls its descriptors, and reap waits for the process and closes what is left;
 * finishRun joins the last two. run and runStreaming do this in one go, while Conversation keeps
 * the Child and the growing Result between steps. A descriptor of -1 means none or already closed,
 * and the functions rely on that to skip it. The parameterised tests at the end run table rows
 * through these calls.
 */
#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so call it straight after the failing call, before another library call can change
// it.
[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Takes the descriptor by reference and leaves -1 behind, so closing the same field twice does
// nothing the second time. Otherwise a second close could hit an unrelated descriptor that had
// since been given the same number.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Writing to a program that has already exited would otherwise kill the test process. With the
// signal ignored, the write fails with EPIPE, which pumpChild takes as the end of input.
void ignoreSigpipeOnce()
{
    static const bool done = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

// A loopback connection whose far end sent `bytes` and then reset it, so
// that reading the returned end gives those bytes, then ECONNRESET.
int resetSocketAfter(std::string_view bytes)
{
    // The port stays 0, so the kernel picks a free one, and getsockname reads it back into
    // `address` for the connect below.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        fail("listen on loopback");
    // The connection completes in the listener's backlog before accept is called, which lets one
    // thread play both ends.
    const int near = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (near < 0 || ::connect(near, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        fail("connect on loopback");
    const int far = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (far < 0 || ::write(far, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        fail("send on loopback");
    // Closing with a zero linger time resets the connection.
    const linger reset{1, 0};
    ::setsockopt(far, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(far);
    ::close(listener);
    // The reset has arrived once the near end reports it.
    pollfd ready{near, POLLIN, 0};
    ::poll(&ready, 1, 1000);
    return near;
}

// A new terminal, echo off and in line or character mode: its slave side
// for the program, its master side in `master` for the test.
int openTerminal(bool lineMode, int &master)
{
    // O_NOCTTY keeps the new terminal from becoming the test's own controlling terminal.
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        fail("posix_openpt");
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (slave < 0 || ::tcgetattr(slave, &mode) != 0)
        fail("open terminal");
    // The master side is written to but not read, so echoed input would just pile up there.
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    if (!lineMode) {
        mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        // A read returns as soon as one byte is there, and waits without a time limit until then.
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
    }
    if (::tcsetattr(slave, TCSANOW, &mode) != 0)
        fail("tcsetattr");
    return slave;
}

// Where the child's standard input comes from when the test does not feed
// it through a pipe: its descriptor, and in `held` one the test keeps open
// (or -1), which for a terminal is the side the test types at.
int fixedInput(const Options &options, std::string_view waiting, int &held)
{
    // Pipe and Closed both end in the default case with -1; spawn tells them apart by the option
    // itself.
    switch (options.input) {
    case Input::LineTerminal:
    case Input::CharacterTerminal:
        return openTerminal(options.input == Input::LineTerminal, held);
    case Input::Directory:
        // Opening a directory for reading succeeds; it is the later read that fails, with EISDIR.
        return ::open("/", O_RDONLY | O_CLOEXEC);
    case Input::NonBlockingPipe: {
        // The bytes go in before the program exists, so they must fit the pipe's capacity or this
        // write would block for good. The non-blocking flag belongs to the open pipe end, not to
        // the descriptor number, so it survives dup2 into the child.
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0 ||
            ::write(ends[1], waiting.data(), waiting.size()) != static_cast<ssize_t>(waiting.size()))
            fail("pipe");
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        // While this write end stays open, the drained pipe reports EAGAIN instead of end of
        // input.
        held = ends[1];
        return ends[0];
    }
    case Input::ResetSocket:
        return resetSocketAfter(waiting);
    default:
        return -1;
    }
}

// The descriptors the parent opens here are close-on-exec, and dup2 clears that flag on the copies
// at 0, 1 and 2. Without it the program would inherit the write end of its own input pipe and not
// see end of input when the test closes its side.
Child spawn(const std::string &program, const Options &options, std::string_view waiting = {})
{
    ignoreSigpipeOnce();
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    if ((options.input == Input::Pipe && ::pipe2(inPipe, O_CLOEXEC) != 0) ||
        (options.output == Output::Pipe && ::pipe2(outPipe, O_CLOEXEC) != 0) ||
        ::pipe2(errPipe, O_CLOEXEC) != 0)
        fail("pipe");
    int held = -1;
    const int fixed = fixedInput(options, waiting, held);
    int hungUp = -1;
    if (options.output == Output::HungUpTerminal) {
        int master = -1;
        // With its master closed, the slave stays open but writes to it fail.
        hungUp = openTerminal(true, master);
        ::close(master);
    }

    std::vector<std::string> words = options.prefix;
    words.push_back(program);
    std::vector<char *> argv;
    // argv points into the strings of `words`, so `words` must not change from here until the
    // exec. The closing null pointer is what execvp needs to find the end.
    for (auto &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        // The test ignores SIGPIPE; the program must meet its default.
        std::signal(SIGPIPE, SIG_DFL);
        if (options.input == Input::Pipe)
            ::dup2(inPipe[0], 0);
        else if (fixed >= 0)
            ::dup2(fixed, 0);
        else
            ::close(0);
        if (options.output == Output::Pipe) {
            ::dup2(outPipe[1], 1);
        } else if (options.output == Output::HungUpTerminal) {
            ::dup2(hungUp, 1);
        } else if (options.output == Output::DevFull) {
            const int full = ::open("/dev/full", O_WRONLY);
            ::dup2(full, 1);
            ::close(full);
        } else {
            ::close(1);
        }
        ::dup2(errPipe[1], 2);
        // Set in the child alone, so the test process keeps its own clock and reads. The trailing
        // spaces separate the entries when both libraries are wanted; programs started by a prefix
        // such as sh inherit the settings too.
        std::string preload;
        if (options.pinnedTime) {
            preload += KONZOL_PINNED_TIME_LIBRARY " ";
            ::setenv("KONZOL_PINNED_TIME", std::to_string(*options.pinnedTime).c_str(), 1);
        }
        if (!options.interruptedReadsLog.empty()) {
            preload += KONZOL_INTERRUPTED_READ_LIBRARY " ";
            ::setenv("KONZOL_INTERRUPTED_READS", options.interruptedReadsLog.c_str(), 1);
        }
        if (!preload.empty()) {
            ::setenv("LD_PRELOAD", preload.c_str(), 1);
            // AddressSanitizer wants its runtime first; these libraries only
            // add time() or pass read() on.
            ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        }
        ::execvp(argv[0], argv.data());
        // Reached when the exec failed. Descriptor 2 is already the error pipe, so the text lands
        // in Result::err, and _exit skips the exit handlers and unflushed buffers copied from the
        // test.
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }

    Child child;
    child.pid = pid;
    child.held = held;
    // The parent gives up its copies of the child's ends. For the output pipes this is essential:
    // a write end left open here would keep the reads from reaching end of file.
    if (fixed >= 0)
        ::close(fixed);
    if (hungUp >= 0)
        ::close(hungUp);
    // What the test types at a terminal goes in at its master side.
    if (options.input == Input::LineTerminal || options.input == Input::CharacterTerminal) {
        // Ownership moves from `held` to `in`, so the master is closed once and closing the input
        // acts on it.
        child.in = held;
        child.held = -1;
        ::fcntl(child.in, F_SETFL, O_NONBLOCK);
    }
    if (options.input == Input::Pipe) {
        ::close(inPipe[0]);
        // Non-blocking on the test's end alone, so that a full pipe cannot stall pumpChild; the
        // program's reads from the other end still block.
        child.in = inPipe[1];
        ::fcntl(child.in, F_SETFL, O_NONBLOCK);
        // Large inputs go faster through a larger pipe; where it cannot grow, no matter.
        ::fcntl(child.in, F_SETPIPE_SZ, 1 << 20);
    }
    if (options.output == Output::Pipe) {
        ::close(outPipe[1]);
        child.out = outPipe[0];
    }
    ::close(errPipe[1]);
    child.err = errPipe[0];
    return child;
}

// Moves bytes between the test and the child until `done` holds, both
// output pipes have ended, or the deadline passes. Input comes from
// `pending`, refilled from `source` when it runs dry.
bool pumpChild(Child &child, Result &result, std::string_view &pending,
               const InputSource *source, Clock::time_point deadline,
               const std::function<bool()> &done)
{
    // Reading and writing share one loop because a program blocked on a full output pipe stops
    // taking input; a test that wrote everything first would then wait for it forever.
    char buffer[65536];
    for (;;) {
        if (done && done())
            return true;
        // With both outputs ended nothing more can arrive, so `done` gets a last say: a text that
        // was not found yields false here without waiting for the deadline.
        if (child.out < 0 && child.err < 0)
            return done ? done() : true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;

        // An empty piece closes standard input, which the program sees as end of input. Without a
        // source the input stays open when `pending` runs out.
        if (child.in >= 0 && pending.empty() && source != nullptr) {
            pending = (*source)();
            if (pending.empty())
                closeFd(child.in);
        }
        pollfd fds[3];
        nfds_t count = 0;
        if (child.out >= 0)
            fds[count++] = {child.out, POLLIN, 0};
        if (child.err >= 0)
            fds[count++] = {child.err, POLLIN, 0};
        // An idle pipe is nearly always writable, so asking for POLLOUT with nothing to send would
        // make poll return at once and spin.
        const bool writing = child.in >= 0 && !pending.empty();
        if (writing)
            fds[count++] = {child.in, POLLOUT, 0};
        // Waits at most 100 ms per turn, which also keeps a long timeout within poll's int
        // argument.
        const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (ready < 0 && errno != EINTR)
            fail("poll");
        if (ready <= 0)
            continue;

        for (nfds_t i = 0; i < count; ++i) {
            // A hang-up or error also sets revents, and the read or write below then reports it as
            // end of file or a failure.
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == child.in) {
                // May take just part of the bytes; the rest stays in `pending` for the next turn.
                const ssize_t n = ::write(child.in, pending.data(), pending.size());
                if (n > 0)
                    pending.remove_prefix(static_cast<std::size_t>(n));
                else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    // The program stopped reading; what it did not take is not its input.
                    pending = {};
                    closeFd(child.in);
                }
                continue;
            }
            // References to the Child's own fields, so that closeFd marks the stream as ended for
            // the checks at the top of the loop.
            int &fd = fds[i].fd == child.out ? child.out : child.err;
            std::string &sink = fds[i].fd == child.out ? result.out : result.err;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                sink.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                closeFd(fd);
        }
    }
}

// Waits for the child to exit; kills it when the deadline passes first.
void reap(Child &child, Result &result, Clock::time_point deadline)
{
    int status = 0;
    rusage usage{};
    for (;;) {
        // WNOHANG returns at once, which leaves room to check the deadline; wait4 also delivers
        // the resource usage that peakRssKiB comes from.
        const pid_t done = ::wait4(child.pid, &status, WNOHANG, &usage);
        if (done == child.pid)
            break;
        if (done < 0 && errno != EINTR)
            fail("wait4");
        // SIGKILL cannot be caught or ignored, so the blocking wait that follows ends and leaves
        // no zombie.
        if (Clock::now() >= deadline) {
            result.timedOut = true;
            ::kill(child.pid, SIGKILL);
            ::wait4(child.pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    // Tells Conversation's destructor that the process is gone; the system may already have given
    // its number to another one.
    child.pid = -1;
    closeFd(child.in);
    closeFd(child.out);
    closeFd(child.err);
    closeFd(child.held);
    result.peakRssKiB = usage.ru_maxrss;
    // A run ended by a signal keeps status -1, so a run killed at the deadline shows -1, signal 9
    // and timedOut.
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
}

// Ends the run: what the program wrote until it exited, or until the
// deadline, which kills it.
void finishRun(Child &child, Result &result, Clock::time_point deadline)
{
    std::string_view nothing;
    if (!pumpChild(child, result, nothing, nullptr, deadline, nullptr))
        result.timedOut = true;
    // Output can end before the process does, so the wait goes on until the same deadline. After a
    // timeout the deadline becomes now: a child that has not exited yet is killed without further
    // delay.
    reap(child, result, result.timedOut ? Clock::now() : deadline);
}

} // namespace

Result run(const std::string &program, std::string_view input, const Options &options)
{
    // These inputs are set up before the program starts, so `input` goes to spawn; the terminal
    // and directory cases make no use of it.
    if (options.input != Input::Pipe && options.input != Input::Closed) {
        Result result;
        Child child = spawn(program, options, input);
        finishRun(child, result, Clock::now() + options.timeout);
        return result;
    }
    // The whole input as one piece; standard input closes once it is written.
    bool given = false;
    return runStreaming(
        program,
        [&]() -> std::string_view {
            // The first call hands over the whole input and the second an empty piece, which
            // closes the stream. With Input::Closed there is no descriptor to feed, so the source
            // is not called at all.
            const bool first = !given;
            given = true;
            return first ? input : std::string_view();
        },
        options);
}

Result runStreaming(const std::string &program, const InputSource &source, const Options &options)
{
    Result result;
    Child child = spawn(program, options);
    // One deadline covers both phases, so time spent feeding input is taken from the time left to
    // finish.
    const auto deadline = Clock::now() + options.timeout;
    std::string_view pending;
    // Writes the input while reading the output, until the input is all
    // written or the program has stopped taking it; then only reads.
    const auto inputDone = [&] { return child.in < 0 || (child.out < 0 && child.err < 0); };
    // inputDone also holds once both outputs have ended, so a program that closes them early is
    // not marked as timed out here.
    if (!pumpChild(child, result, pending, &source, deadline, inputDone))
        result.timedOut = true;
    finishRun(child, result, result.timedOut ? Clock::now() : deadline);
    return result;
}

Conversation::Conversation(const std::string &program, const Options &options)
    : child_(spawn(program, options))
{
}

// A conversation abandoned halfway, for example by a failed ASSERT, still has its program running;
// it is killed and reaped here. After finish the pid is -1 and this step is skipped.
Conversation::~Conversation()
{
    if (child_.pid > 0) {
        ::kill(child_.pid, SIGKILL);
        ::waitpid(child_.pid, nullptr, 0);
    }
    closeFd(child_.in);
    closeFd(child_.out);
    closeFd(child_.err);
    closeFd(child_.held);
}

bool Conversation::pump(Clock::time_point deadline, const std::function<bool()> &done)
{
    std::string_view nothing;
    return pumpChild(child_, result_, nothing, nullptr, deadline, done);
}

// Searches from consumed_ over everything received so far, so a text split between two reads is
// still found, and one that has already arrived returns at once. A failed wait leaves consumed_
// where it was.
bool Conversation::waitFor(std::string_view text, std::chrono::milliseconds timeout)
{
    std::size_t found = std::string::npos;
    const bool seen = pump(Clock::now() + timeout, [&] {
        found = result_.out.find(text, consumed_);
        return found != std::string::npos;
    });
    if (seen)
        consumed_ = found + text.size();
    return seen;
}

void Conversation::type(std::string_view bytes)
{
    // `bytes` serves as the pending input, and the lambda sees it shrink as pumpChild writes.
    // Output is collected meanwhile, and standard input stays open afterwards.
    pumpChild(child_, result_, bytes, nullptr, Clock::now() + 5s,
              [&] { return bytes.empty() || child_.in < 0; });
}

void Conversation::closeInput()
{
    closeFd(child_.in);
}

void Conversation::closeOutput()
{
    // pumpChild skips the stream from now on, and with no reader left the program's next write
    // meets SIGPIPE or EPIPE.
    closeFd(child_.out);
}

Result Conversation::finish(std::chrono::milliseconds timeout)
{
    // The output pipes end when the program does; stdin stays as it is.
    finishRun(child_, result_, Clock::now() + timeout);
    // A copy holding the output since the start, including what earlier waits consumed.
    return result_;
}

std::string visible(std::string_view bytes)
{
    std::string shown = "\"";
    // Unsigned, so that byte 0xFF compares as 255 and prints as \xFF; a negative char would be
    // widened and print as \xFFFFFFFF.
    for (const unsigned char c : bytes) {
        switch (c) {
        case '\n': shown += "\\n"; break;
        case '\t': shown += "\\t"; break;
        case '\r': shown += "\\r"; break;
        case '"': shown += "\\\""; break;
        case '\\': shown += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                shown += hex;
            } else {
                shown += static_cast<char>(c);
            }
        }
    }
    return shown + "\"";
}

::testing::AssertionResult sameBytes(std::string_view actual, std::string_view expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // Stops at the end of the shorter string, so "abc" against "abcd" parts at offset 3.
    const auto parted = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const auto at = static_cast<std::size_t>(parted.first - actual.begin());
    return ::testing::AssertionFailure()
           << "bytes differ at offset " << at << "\n  actual:   " << visible(actual)
           << "\n  expected: " << visible(expected);
}

std::string temporaryFile(std::string_view content)
{
    // A writable array, because mkstemp puts the chosen name in place of the X's.
    char path[] = "/tmp/konzol-test-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        fail("mkstemp");
    // A short write counts as a failure too, so a test does not go on with a truncated file.
    const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    if (!written)
        fail("write a temporary file");
    return path;
}

std::string repeat(std::string_view text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// GoogleTest finds this by argument-dependent lookup and shows the row's name instead of a dump of
// its bytes.
void PrintTo(const ExactRun &row, std::ostream *os)
{
    *os << row.name;
}

TEST_P(ExactRuns, ShowExactlyTheseBytes)
{
    const ExactRun &row = GetParam();
    const Result result = run(program(row.program), row.typed, row.options);
    // Stops here on a hang, since the output and status of a killed run would add misleading
    // failures.
    ASSERT_FALSE(result.timedOut) << row.program << " did not end for input " << visible(row.typed);
    EXPECT_TRUE(sameBytes(result.out, row.out));
    EXPECT_EQ(result.status, row.status);
    EXPECT_TRUE(sameBytes(result.err, row.err));
}

TEST_P(AnswersAtOnce, BeforeAnyMoreInput)
{
    const ExactRun &row = GetParam();
    Conversation talk(program(row.program), row.options);
    talk.type(row.typed);
    // Seconds, so that a loaded machine cannot fail it; it takes milliseconds.
    const bool shown = talk.waitFor(row.out, 10s);
    EXPECT_TRUE(shown) << "not shown while input stayed open: " << visible(talk.output());
    // For status -1 the timeout is the expected result: the program has to outlast 300 ms of
    // waiting and is then killed, so such a row costs at least that long.
    const Result result = talk.finish(row.status >= 0 ? 10s : 300ms);
    // waitFor accepts the text anywhere in the output, so this exact comparison is what catches
    // extra bytes before or after it.
    EXPECT_TRUE(sameBytes(result.out, row.out));
    EXPECT_TRUE(sameBytes(result.err, row.err));
    if (row.status >= 0) {
        EXPECT_FALSE(result.timedOut) << row.program << " did not end after its answer";
        EXPECT_EQ(result.status, row.status);
    } else {
        EXPECT_TRUE(result.timedOut) << row.program << " ended instead of waiting for input";
    }
}

std::string program(const std::string &name)
{
    // The slash makes execvp take the result as a path instead of searching PATH.
    return std::string(KONZOL_PROGRAM_DIR) + "/" + name;
}


} // namespace harness
