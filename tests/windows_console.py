#!/usr/bin/env python3
"""vowel_ratio.exe at a console, under wine in a terminal multiplexer:

    windows_console.py PROGRAM_DIR EMULATOR...

Types `almaq` and Enter at the console and reads the screen: the result
line must show the letter itself, whatever the console's code page. The
same run with standard output into a file must write the UTF-8 bytes.
Skips (status 77), saying why, where tmux is missing.
"""

import os
import shlex
import sys
import tempfile

from tmux_console import Console, skip_without, type_until, utf8_environment, wait

# As almaq is typed: harmless typed twice, the program stopping its read at the q.
KEYS = ("almaq", "Enter")
SHOWN = "A maganhangz\u00f3k aranya (2/5): 40.00 %"
WRITTEN = b"Adj meg karaktereket:\r\nA maganhangz\xc3\xb3k aranya (2/5): 40.00 %"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def start(console, command, redirect):
    """The program in the console's pane, which stays once it has ended."""
    line = " ".join(shlex.quote(word) for word in command) + redirect + "; sleep 600"
    console.start(line, 100, 20)


def main():
    program_dir, emulator = sys.argv[1], sys.argv[2:]
    skip_without(["tmux"], "the console test")
    env = utf8_environment()
    program = os.path.join(program_dir, "vowel_ratio.exe")

    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as scratch:
        with Console(os.path.join(scratch, "shown"), env) as console:
            start(console, emulator + [program], "")
            wait("the request on the screen", lambda: "Adj meg karaktereket:" in console.screen(), 120)
            lines = type_until("the console's typing", "the result on the screen", console,
                               lambda: [l for l in console.screen().splitlines() if "%" in l], 60, KEYS)
            if lines[0].rstrip() != SHOWN:
                sys.exit(f"the screen shows {lines[0].rstrip()!r}, expected {SHOWN!r}:\n{console.screen()}")

        written = os.path.join(scratch, "written")
        with Console(os.path.join(scratch, "written-console"), env) as console:
            start(console, emulator + [program], " > " + shlex.quote(written))
            wait("the request in the file", lambda: os.path.exists(written) and b"\n" in read(written), 120)
            type_until("the console's typing", "the result in the file", console, lambda: b"%" in read(written), 60,
                       KEYS)
            # The result may come in more than one write.
            try:
                wait("the whole result", lambda: read(written) == WRITTEN, 10, quit_on_timeout=False)
            except TimeoutError:
                pass
            content = read(written)
            if content != WRITTEN:
                sys.exit(f"the file holds {content!r}, expected {WRITTEN!r}")
    print(f"shown at the console: {SHOWN}")


if __name__ == "__main__":
    main()
