#pragma once

// The one way out of every program: flushes standard output and turns the
// given status into 1 when anything written to it was lost, with a line on
// standard error, so a run never reports success after losing its output.
int finishOutput(int status);
