#pragma once

// Fuzz input fed to the program's reader through a pipe, one piece at a
// time: the writer hands over a piece and waits until the pipe is empty
// before the next, so the reads end where the pieces end, at sizes the
// input picks. The input may also be repeated, so that a run crosses a
// whole buffer's worth of reads.

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

inline void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// `body` written `choice` picks of times over: mostly once, sometimes
// enough to pass one 64 KiB read.
inline std::string repeatedInput(std::string_view body, unsigned char choice)
{
    static const int times[] = {1, 1, 1, 1, 2, 3, 20, 70};
    std::string all;
    for (int i = times[choice % 8]; i > 0; --i)
        all += body;
    return all;
}

struct PipeFeed {
    int readEnd = -1;
    int writeEnd = -1;
    std::atomic<bool> stop{false};
    std::thread writer;
};

inline void writePieces(PipeFeed *feed, std::string_view bytes, unsigned state)
{
    static const std::size_t sizes[] = {1, 2, 3, 7, 16, 17, 64, 4095, 4096, 65535, 65536, 65537};
    while (!bytes.empty() && !feed->stop) {
        state = state * 1103515245u + 12345u;
        std::size_t piece = sizes[(state >> 16) % (sizeof sizes / sizeof sizes[0])];
        if (piece > bytes.size())
            piece = bytes.size();
        for (std::string_view left = bytes.substr(0, piece); !left.empty() && !feed->stop;) {
            const ssize_t written = ::write(feed->writeEnd, left.data(), left.size());
            if (written <= 0)
                return;
            left.remove_prefix(static_cast<std::size_t>(written));
        }
        bytes.remove_prefix(piece);
        int waiting = 1;
        while (!feed->stop && ::ioctl(feed->writeEnd, FIONREAD, &waiting) == 0 && waiting > 0)
            sched_yield();
    }
}

// Starts feeding `bytes`; the pipe ends once they are all written.
inline void startFeed(PipeFeed *feed, std::string_view bytes, unsigned seed)
{
    static const bool ignored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)ignored;
    int ends[2];
    require(::pipe(ends) == 0, "a pipe");
    feed->readEnd = ends[0];
    feed->writeEnd = ends[1];
    feed->writer = std::thread([feed, bytes, seed] {
        writePieces(feed, bytes, seed);
        ::close(feed->writeEnd);
    });
}

inline void stopFeed(PipeFeed *feed)
{
    feed->stop = true;
    ::close(feed->readEnd);
    feed->writer.join();
}
