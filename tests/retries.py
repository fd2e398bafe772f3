"""Every start or step of the Python tests that is tried again, through one
helper, each try again counted:

    try_again(what, times, start)

`start()` makes one try: it returns what the step gives, or raises Again,
saying what went wrong. It is made up to `times` times; each try made
again writes one line, `WHAT<TAB>what went wrong`, appended to the log
that KONZOL_RETRY_LOG names (every test's build sets it to its
retries.log, which .ci/run counts by WHAT), or to standard error where
that is unset. The last try's Again reaches the caller. WHAT is a fixed
noun phrase, such as "the console's typing", so that the lines of one
kind count together.
"""

import os
import sys


class Again(Exception):
    """A try that failed in a way that trying once more may mend."""


def try_again(what, times, start):
    for tried in range(1, times + 1):
        try:
            return start()
        except Again as failed:
            if tried == times:
                raise
            note(what, f"try {tried} of {times}: {failed}")
    raise ValueError(f"try_again({what!r}): times must be at least 1, not {times}")


def note(what, detail):
    line = f"{what}\t{' '.join(detail.split())}\n"
    path = os.environ.get("KONZOL_RETRY_LOG")
    if not path:
        sys.stderr.write(line)
        sys.stderr.flush()
        return
    # One write of one line, appended: tests that run at once share the log.
    with open(path, "a") as log:
        log.write(line)
