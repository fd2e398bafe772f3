#pragma once

// Writes one diagnostic line on standard error, "<program>: <message>",
// followed by ": " and the C library's text for `error` when it is not 0.
void reportError(const char *program, const char *message, int error);

// The one way out of every program: flushes and closes standard output and
// turns the given status into 1 when anything written to it was lost, with
// a diagnostic, so a run never reports success after losing its output.
int finishOutput(const char *program, int status);

// Ends a run that failed for another reason than its output: standard
// output is finished first, so that what was shown comes before the
// diagnostic; returns 1.
int finishWithError(const char *program, const char *message, int error);
