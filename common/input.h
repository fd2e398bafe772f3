#pragma once

// Standard input read straight from its descriptor into a buffer of the
// program's own: each read returns what has arrived, so a program answers
// as soon as its input is in, and no program depends on one C library's
// stream internals for speed. The end of input is remembered (at a
// terminal a second read would wait for more typing), and so is a read
// error, with its errno taken at once.

#include <cstddef>

// 64 KiB: a pipe's whole capacity in one read.
inline constexpr std::size_t inputBufferSize = 65536;

struct InputReader {
    int descriptor;
    unsigned char *buffer;
    std::size_t capacity;
    std::size_t next;   // the first byte not yet taken
    std::size_t end;    // one past the last byte read
    bool ended;         // a read gave 0: no further read is tried
    int error;          // errno of the read that failed, or 0
};

// Why a read stopped: at what it was looking for, at the end of input, or on
// a read error (the reader's `error` says which).
enum class ReadStop { Found, EndOfInput, Error };

void openReader(InputReader *in, int descriptor, unsigned char *buffer, std::size_t capacity);
void openStandardInput(InputReader *in, unsigned char *buffer, std::size_t capacity);

// Reads into the empty buffer; false at the end of input or on an error.
bool refillReader(InputReader *in);

// The next byte, or -1 at the end of input or after a read error.
inline int readByte(InputReader *in)
{
    if (in->next == in->end && !refillReader(in))
        return -1;
    return in->buffer[in->next++];
}

// Leaves the byte readByte just gave unread; only that one.
inline void unreadByte(InputReader *in)
{
    --in->next;
}

// The unread bytes in the buffer, reading more when it holds none: how many
// (0 at the end of input or on an error), with *bytes pointing at them.
inline std::size_t bufferedBytes(InputReader *in, const unsigned char **bytes)
{
    if (in->next == in->end && !refillReader(in))
        return 0;
    *bytes = in->buffer + in->next;
    return in->end - in->next;
}

// Marks `count` of the bytes bufferedBytes gave as taken.
inline void takeBytes(InputReader *in, std::size_t count)
{
    in->next += count;
}

inline ReadStop whyNoByte(const InputReader *in)
{
    return in->error != 0 ? ReadStop::Error : ReadStop::EndOfInput;
}

// Reads up to and including the next line feed; a line may be of any length
// and takes no memory.
ReadStop skipThroughLineFeed(InputReader *in);

// Where input is a regular file, moves its offset back over the bytes read
// ahead but not taken, so that the next command gets them; called once the
// program has all it needs.
void giveBackUnread(InputReader *in);
