#!/usr/bin/env python3
"""tests/retries.py's try_again, on rows of starts that fail some times:

    retries_test.py

Each try made again is one line, KIND<TAB>what went wrong, appended to the
log KONZOL_RETRY_LOG names, or written to standard error where it is
unset; the last try's failure reaches the caller, and a first try that
holds writes nothing.
"""

import contextlib
import io
import os
import sys
import tempfile

from retries import Again, try_again

KIND = "the console's typing"

# name: (tries allowed, tries that fail first, passes, lines written)
ROWS = {
    "holds at once": (3, 0, True, 0),
    "holds on the last try": (3, 2, True, 2),
    "fails every try": (3, 5, False, 2),
    "one try, which fails": (1, 1, False, 0),
}


def play(times, failing):
    """(whether try_again returned the start's result, the tries made)"""
    made = []

    def start():
        made.append(1)
        if len(made) <= failing:
            raise Again(f"not shown\tafter try\n{len(made)}")
        return "shown"

    try:
        return try_again(KIND, times, start) == "shown", len(made)
    except Again:
        return False, len(made)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for name, (times, failing, passes, written) in ROWS.items():
            log = os.path.join(scratch, name)
            with open(log, "w") as f:
                f.write("earlier\tline\n")
            os.environ["KONZOL_RETRY_LOG"] = log
            passed, made = play(times, failing)
            with open(log) as f:
                lines = f.read().splitlines()
            wanted = ["earlier\tline"] + [f"{KIND}\ttry {n} of {times}: not shown after try {n}"
                                          for n in range(1, written + 1)]
            if (passed, made, lines) != (passes, min(times, failing + 1), wanted):
                failures.append(f"{name}: passed {passed} after {made} tries, the log {lines}; expected "
                                f"{passes}, {min(times, failing + 1)} and {wanted}")
        del os.environ["KONZOL_RETRY_LOG"]
        said = io.StringIO()
        with contextlib.redirect_stderr(said):
            passed, _ = play(2, 1)
        if not passed or said.getvalue() != f"{KIND}\ttry 1 of 2: not shown after try 1\n":
            failures.append(f"without KONZOL_RETRY_LOG: passed {passed}, standard error {said.getvalue()!r}")
    if failures:
        sys.exit("\n".join(failures))
    print(f"{len(ROWS) + 1} rows: each try again one line, in the log or on standard error")


if __name__ == "__main__":
    main()
