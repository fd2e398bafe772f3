#pragma once

#include <cstdio>

// Called first in every program: standard output is held in its buffer
// until the program hands it over (before a read that may wait, and at the
// end), so that every write to the system happens in a flush whose failure
// is seen at once, with its reason.
void holdOutput();

// Hands everything written to `out` to the system, so that it is on the
// screen before a read that may wait. False when that failed, with the
// reason (an errno value, or 0 when none is known) in *error.
bool handOverOutput(std::FILE *out, int *error);

// Writes `format` with its values as printf does, for text with letters
// beyond ASCII in UTF-8. A Windows console is given the text as letters,
// whatever its code page, since it would show the bytes through that page;
// anywhere else the bytes go out unchanged. False when the console refused
// the text, with the reason in *error.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
bool printText(int *error, const char *format, ...);

// Writes one diagnostic line on standard error, "<program>: <message>",
// followed by ": " and the C library's text for `error` when it is not 0.
void reportError(const char *program, const char *message, int error);

// The one way out of every program: flushes and closes standard output and
// turns the given status into 1 when anything written to it was lost, with
// a diagnostic, so a run never reports success after losing its output.
int finishOutput(const char *program, int status);

// Ends a run whose output could not be handed over: says why, returns 1.
// Nobody can answer a prompt they cannot see, so the program stops there.
int failOutput(const char *program, int error);

// Ends a run that failed for another reason than its output: standard
// output is finished first, so that what was shown comes before the
// diagnostic; returns 1.
int finishWithError(const char *program, const char *message, int error);
