#!/usr/bin/env python3
"""Answers that must not wait, for builds run under an emulator (wine,
qemu-user):

    answers_at_once.py ROW PROGRAM_DIR [--suffix .exe] [--crlf] [--by-name] [EMULATOR...]

With --by-name the emulator is given the program's name, not its file in
PROGRAM_DIR: the WebAssembly runner finds it in the module beside it.

Starts the program of row ROW, waits until it has shown what comes before
the typing (an emulator may take seconds to start), then types the row's
bytes and keeps standard input open, without a line feed or an end of input
after them. The row's output must then arrive within seconds, and the
program must end on its own with the row's status, or, for a status of
None, still be waiting for input.

A row of READER_GONE instead stops reading the program's output once the
prompt has come, as `| head -c 1` would, then types: where a closed pipe is
no signal (Windows), the program must say so and exit 1.
"""

import os
import select
import subprocess
import sys
import time

WALLIS = "Adjon meg egy szamot 1000 es 10000 kozott: "
DIGITS = "Kerem a szamot: "
TOP = "Adjon be egy szamot 30 es 50 kozott: "
REQUEST = "Adj meg karaktereket:\n"


def share(vowels, characters, percent):
    return f"A maganhangz\u00f3k aranya ({vowels}/{characters}): {percent} %"


# name: (program, shown before typing, typed, shown after it, status)
ROWS = {
    "vowel_q_without_line_feed": ("vowel_ratio", REQUEST, "abq", share(1, 3, "33.33"), 0),
    "vowel_upper_q_on_next_line": ("vowel_ratio", REQUEST, "alma\nQ", share(2, 6, "33.33"), 0),
    "vowel_q_after_almost_a_buffer": ("vowel_ratio", REQUEST, "alma" * 16383 + "alm" + "q",
                                      share(32767, 65536, "50.00"), 0),
    "wallis_letters": ("wallis_pi", WALLIS, "abc\n", "Hibas bemenet!\n" + WALLIS, None),
    "wallis_out_of_range": ("wallis_pi", WALLIS, "1\n", "Hibas ertek!\n" + WALLIS, None),
    "digit_number": ("digit_count", DIGITS, "12345\n",
                     " digit:5 n:1234 |  digit:4 n:123 |  digit:3 n:12 |  digit:2 n:1 |  digit:1 n:0 | "
                     "\nA szamjegyek szama: 5\nA paratlan szamjegyek szama: 3", 0),
    "top_letter_before_line_ends": ("top_average", TOP, "x", "Hibas\n", None),
}


# name: (program, shown before typing, typed)
READER_GONE = {
    "vowel_reader_gone": ("vowel_ratio", REQUEST, "alma\nq"),
    "dialogue_reader_gone": ("wallis_pi", WALLIS, "abc\n1000\n"),
}


# A row must expect output before the typing: an emulator that ran nothing
# at all would pass one that expects nothing before it.
SILENT = [name for name, row in {**ROWS, **READER_GONE}.items() if not row[1]]


def reader_gone(name, path_of, emulator, screen):
    program, before, typed = READER_GONE[name]
    process = subprocess.Popen(emulator + [path_of(program)],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        if not read_until(process, bytearray(), screen(before), time.monotonic() + 120):
            sys.exit(f"{program} never showed {screen(before)!r}")
        process.stdout.close()
        _, err = process.communicate(typed.encode(), timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    expected = screen(f"{program}: cannot write standard output: Broken pipe\n")
    failures = []
    if err != expected:
        failures.append(f"standard error {err!r}, expected {expected!r}")
    if process.returncode != 1:
        failures.append(f"exit status {process.returncode}, expected 1")
    if failures:
        sys.exit("\n".join(failures))


def read_until(process, shown, wanted, deadline):
    """Reads the program's output into `shown` until it holds `wanted` (None: never),
    the output ends or the deadline passes."""
    while (wanted is None or wanted not in shown) and time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], 0.05)
        if ready:
            data = os.read(process.stdout.fileno(), 65536)
            if not data:
                break
            shown.extend(data)
    return wanted is not None and wanted in shown


def main():
    args = sys.argv[1:]
    suffix = ""
    crlf = False
    by_name = False
    while len(args) > 2 and args[2].startswith("--"):
        option = args.pop(2)
        if option == "--suffix":
            suffix = args.pop(2)
        elif option == "--crlf":
            crlf = True
        elif option == "--by-name":
            by_name = True
    name, program_dir, emulator = args[0], args[1], args[2:]
    if SILENT:
        sys.exit(f"rows {SILENT} expect nothing before the typing")

    def path_of(program):
        return program if by_name else os.path.join(program_dir, program + suffix)

    def screen(text):
        data = text.encode("utf-8")
        return data.replace(b"\n", b"\r\n") if crlf else data

    if name in READER_GONE:
        reader_gone(name, path_of, emulator, screen)
        return
    program, before, typed, after, status = ROWS[name]

    process = subprocess.Popen(emulator + [path_of(program)],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    shown = bytearray()
    failures = []
    try:
        if not read_until(process, shown, screen(before), time.monotonic() + 120):
            sys.exit(f"{program} never showed {screen(before)!r}: {bytes(shown)!r}")
        process.stdin.write(typed.encode())
        process.stdin.flush()
        # Seconds, so that a loaded machine cannot fail it; it takes milliseconds.
        expected = screen(before + after)
        if not read_until(process, shown, expected, time.monotonic() + 10):
            failures.append(f"not shown while input stayed open: {bytes(shown)!r}, expected {expected!r}")
        if status is None:
            time.sleep(0.3)
            if process.poll() is not None:
                failures.append(f"{program} ended (status {process.returncode}) instead of waiting for input")
        else:
            try:
                process.wait(timeout=10)
                if process.returncode != status:
                    failures.append(f"exit status {process.returncode}, expected {status}")
            except subprocess.TimeoutExpired:
                failures.append(f"{program} did not end after its answer")
        # Whatever came after the row's output must show too.
        read_until(process, shown, None, time.monotonic() + 0.1)
        if bytes(shown) != expected:
            failures.append(f"output {bytes(shown)!r}, expected exactly {expected!r}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
