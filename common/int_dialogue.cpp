#include "int_dialogue.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "byte_input.h"
#include "output.h"

namespace {

enum class Conversion { Stored, Failed, EndOfInput, ReadError };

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

void writeMessage(std::FILE *out, const char *text, Ending ending)
{
    std::fputs(text, out);
    if (ending == Ending::LineFeed)
        std::putc('\n', out);
}

} // namespace

DialogueEnd runIntDialogue(std::FILE *in, std::FILE *out, int *target, const char *prompt,
                           int low, int high, const char *parseFailure, Ending parseEnding,
                           const char *rangeMessage, int *readError)
{
    for (;;) {
        std::fputs(prompt, out);
        handOverOutput(out);
        Conversion conversion = convertInt(in, target);
        // A read error ends the attempt, whatever came before it: a number
        // cut short by one is not taken.
        if (std::ferror(in))
            conversion = Conversion::ReadError;
        if (conversion == Conversion::Stored) {
            if (*target >= low && *target <= high)
                return DialogueEnd::Accepted;
            if (rangeMessage != nullptr)
                writeMessage(out, rangeMessage, Ending::LineFeed);
            continue;
        }

        // The errno of a failed read, before anything else can change it.
        int error = errno;
        writeMessage(out, parseFailure, parseEnding);
        if (conversion == Conversion::Failed) {
            handOverOutput(out);
            const ReadStop dropped = skipThroughLineFeed(in);
            if (dropped == ReadStop::Found)
                continue;
            error = errno;
            conversion = dropped == ReadStop::Error ? Conversion::ReadError : Conversion::EndOfInput;
        }
        // Input is over: the message ends the output, so it ends a line.
        if (parseEnding == Ending::None)
            std::putc('\n', out);
        if (conversion == Conversion::EndOfInput)
            return DialogueEnd::EndOfInput;
        *readError = error;
        return DialogueEnd::ReadError;
    }
}

void askForInt(const char *program, int *target, const char *prompt, int low, int high,
               const char *parseFailure, Ending parseEnding, const char *rangeMessage)
{
    useLargeInputBuffer();
    int readError = 0;
    const DialogueEnd end = runIntDialogue(stdin, stdout, target, prompt, low, high, parseFailure,
                                           parseEnding, rangeMessage, &readError);
    if (end == DialogueEnd::ReadError)
        std::exit(finishWithError(program, "cannot read standard input", readError));
    if (end == DialogueEnd::EndOfInput)
        std::exit(finishOutput(program, 1));
}
