#pragma once

#include <cstdio>

#include "input.h"

// How a message of the dialogue ends: with a line feed, as puts writes it,
// or without one, as printf writes it.
enum class Ending { LineFeed, None };

// How a dialogue ended: with a value, with input that ended or failed
// before one was accepted, or with output that could not be handed over.
enum class DialogueEnd { Accepted, EndOfInput, ReadError, WriteError };

// The validated integer prompt: writes the prompt to `out`, reads one
// integer from `in` as scanf's "%d" does, answers a failed conversion with
// parseFailure and drops the rest of the line, answers a value outside
// low..high with rangeMessage (nullptr: none, the prompt simply comes again),
// and asks again until a value is accepted. An integer beyond the range of
// int is a failed conversion. When input ends or a read fails first, the
// parse-failure message stands as the last line of output. For a read or
// write error, its errno is stored in *error.
DialogueEnd runIntDialogue(InputReader *in, std::FILE *out, int *target, const char *prompt,
                           int low, int high, const char *parseFailure, Ending parseEnding,
                           const char *rangeMessage, int *error);

// The same dialogue on standard input and output, for `program`. Returns
// only with an accepted value, once the bytes read beyond it have been given
// back where that is possible; otherwise the program ends with status 1,
// with a diagnostic naming `program` for a failed read or write.
void askForInt(const char *program, int *target, const char *prompt, int low, int high,
               const char *parseFailure, Ending parseEnding, const char *rangeMessage);
