#include "int_dialogue.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "output.h"

namespace {

enum class Conversion { Stored, Failed, EndOfInput };

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

void giveBack(int c, InputReader *in)
{
    if (c != -1)
        unreadByte(in);
}

// scanf's "%d", but a number beyond int is a failure rather than some other
// value. The digits are folded into a bounded magnitude, so a number of any
// length takes no memory; the byte that ends it is left for the next read.
Conversion convertInt(InputReader *in, int *target)
{
    int c;
    do
        c = readByte(in);
    while (c != -1 && std::isspace(c));
    if (c == -1)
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

DialogueEnd runIntDialogue(InputReader *in, std::FILE *out, int *target, const char *prompt,
                           int low, int high, const char *parseFailure, Ending parseEnding,
                           const char *rangeMessage, int *error)
{
    for (;;) {
        std::fputs(prompt, out);
        if (!handOverOutput(out, error))
            return DialogueEnd::WriteError;
        Conversion conversion = convertInt(in, target);
        // A read error ends the attempt, whatever came before it: a number
        // cut short by one is not taken.
        if (conversion == Conversion::Stored && in->error == 0) {
            if (*target >= low && *target <= high)
                return DialogueEnd::Accepted;
            if (rangeMessage != nullptr)
                writeMessage(out, rangeMessage, Ending::LineFeed);
            continue;
        }

        writeMessage(out, parseFailure, parseEnding);
        if (conversion == Conversion::Failed && in->error == 0) {
            if (!handOverOutput(out, error))
                return DialogueEnd::WriteError;
            if (skipThroughLineFeed(in) == ReadStop::Found)
                continue;
        }
        // Input is over: the message ends the output, so it ends a line.
        if (parseEnding == Ending::None)
            std::putc('\n', out);
        if (in->error == 0)
            return DialogueEnd::EndOfInput;
        *error = in->error;
        return DialogueEnd::ReadError;
    }
}

void askForInt(const char *program, int *target, const char *prompt, int low, int high,
               const char *parseFailure, Ending parseEnding, const char *rangeMessage)
{
    unsigned char buffer[inputBufferSize];
    InputReader in;
    openStandardInput(&in, buffer, sizeof buffer);
    int error = 0;
    switch (runIntDialogue(&in, stdout, target, prompt, low, high, parseFailure, parseEnding,
                           rangeMessage, &error)) {
    case DialogueEnd::Accepted:
        giveBackUnread(&in);
        return;
    case DialogueEnd::EndOfInput:
        std::exit(finishOutput(program, 1));
    case DialogueEnd::ReadError:
        std::exit(finishWithError(program, "cannot read standard input", error));
    case DialogueEnd::WriteError:
        std::exit(failOutput(program, error));
    }
}
