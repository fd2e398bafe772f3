#pragma once

#include <cstdio>

// How a message of the dialogue ends: with a line feed, as puts writes it,
// or without one, as printf writes it.
enum class Ending { LineFeed, None };

// The validated integer prompt on the given streams: writes the prompt,
// reads one integer as scanf's "%d" does, answers a failed conversion with
// parseFailure and drops the rest of the line, answers a value outside
// low..high with rangeMessage (nullptr: none, the prompt simply comes again),
// and asks again until a value is accepted. An integer beyond the range of
// int is a failed conversion. Returns false when input ends first; the
// parse-failure message then stands as the last line of output.
bool runIntDialogue(std::FILE *in, std::FILE *out, int *target, const char *prompt,
                    int low, int high, const char *parseFailure, Ending parseEnding,
                    const char *rangeMessage);

// The same dialogue on the console. Returns only with an accepted value:
// when input ends first the program ends with status 1.
void askForInt(int *target, const char *prompt, int low, int high,
               const char *parseFailure, Ending parseEnding, const char *rangeMessage);
