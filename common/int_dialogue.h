#pragma once

#include <cstdio>

// How a message of the dialogue ends: with a line feed, as puts writes it,
// or without one, as printf writes it.
enum class Ending { LineFeed, None };

// How a dialogue ended: with a value, or with input that ended or failed
// before one was accepted.
enum class DialogueEnd { Accepted, EndOfInput, ReadError };

// The validated integer prompt on the given streams: writes the prompt,
// reads one integer as scanf's "%d" does, answers a failed conversion with
// parseFailure and drops the rest of the line, answers a value outside
// low..high with rangeMessage (nullptr: none, the prompt simply comes again),
// and asks again until a value is accepted. An integer beyond the range of
// int is a failed conversion. When input ends or a read fails first, the
// parse-failure message stands as the last line of output, and a read
// error's errno is stored in *readError.
DialogueEnd runIntDialogue(std::FILE *in, std::FILE *out, int *target, const char *prompt,
                           int low, int high, const char *parseFailure, Ending parseEnding,
                           const char *rangeMessage, int *readError);

// The same dialogue on the console, for `program`. Returns only with an
// accepted value: when input ends or fails first the program ends with
// status 1, a failed read with a diagnostic naming `program`.
void askForInt(const char *program, int *target, const char *prompt, int low, int high,
               const char *parseFailure, Ending parseEnding, const char *rangeMessage);
