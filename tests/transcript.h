#pragma once

// What each program must show for a given input, checked exactly: the
// dialogue as the reference account gives it, then the result that the
// accepted value (and, where values are drawn, the values shown) call for.

#include <string>
#include <string_view>

#include "harness.h"

// Adds a test failure, naming the input, unless `run` is exactly what
// `program` must do with `input`: its output, its status, nothing on
// standard error.
void expectTranscript(const std::string &program, std::string_view input, const harness::Result &run);

// The programs the transcript knows, which is all seven.
extern const char *const everyProgram[7];
