#include "int_dialogue.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "byte_input.h"
#include "output.h"

namespace {

enum class Conversion { Stored, Failed, EndOfInput };

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

void giveBack(int c, std::FILE *in)
{
    if (c != EOF)
        std::ungetc(c, in);
}

// scanf's "%d", but a number beyond int is a failure rather than some other
// value. The digits are folded into a bounded magnitude, so a number of any
// length takes no memory; the byte that ends it is left for the next read.
Conversion convertInt(std::FILE *in, int *target)
{
    int c;
    do
        c = readByte(in);
    while (c != EOF && std::isspace(c));
    if (c == EOF)
        return Conversion::EndOfInput;

    bool negative = c == '-';
    if (c == '-' || c == '+')
        c = readByte(in);
    if (!isDigit(c)) {
        giveBack(c, in);
        return Conversion::Failed;
    }

    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    bool tooLarge = false;
    for (; isDigit(c); c = readByte(in)) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) {
            tooLarge = true;
            magnitude = limit;
        }
    }
    giveBack(c, in);
    if (tooLarge)
        return Conversion::Failed;
    *target = static_cast<int>(negative ? -magnitude : magnitude);
    return Conversion::Stored;
}

// True when the line feed was reached, false when input ended first. A bad
// line may be of any length, so it is skipped a piece at a time.
bool dropRestOfLine(std::FILE *in)
{
    const unsigned char *bytes;
    unsigned char one;
    while (const std::size_t count = nextPiece(in, &bytes, &one)) {
        const void *lineFeed = std::memchr(bytes, '\n', count);
        usePiece(in, bytes, &one,
                 lineFeed ? static_cast<std::size_t>(static_cast<const unsigned char *>(lineFeed) - bytes) + 1
                          : count);
        if (lineFeed)
            return true;
    }
    return false;
}

void writeMessage(std::FILE *out, const char *text, Ending ending)
{
    std::fputs(text, out);
    if (ending == Ending::LineFeed)
        std::putc('\n', out);
}

} // namespace

bool runIntDialogue(std::FILE *in, std::FILE *out, int *target, const char *prompt,
                    int low, int high, const char *parseFailure, Ending parseEnding,
                    const char *rangeMessage)
{
    for (;;) {
        std::fputs(prompt, out);
        std::fflush(out);

        if (convertInt(in, target) != Conversion::Stored) {
            writeMessage(out, parseFailure, parseEnding);
            if (dropRestOfLine(in))
                continue;
            if (parseEnding == Ending::None)
                std::putc('\n', out);
            return false;
        }
        if (*target >= low && *target <= high)
            return true;
        if (rangeMessage != nullptr)
            writeMessage(out, rangeMessage, Ending::LineFeed);
    }
}

void askForInt(int *target, const char *prompt, int low, int high,
               const char *parseFailure, Ending parseEnding, const char *rangeMessage)
{
    useLargeInputBuffer();
    if (!runIntDialogue(stdin, stdout, target, prompt, low, high, parseFailure, parseEnding,
                        rangeMessage))
        std::exit(finishOutput(1));
}
