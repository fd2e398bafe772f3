#!/usr/bin/env python3
"""vowel_ratio.exe at a console, under wine in a terminal multiplexer:

    windows_console.py PROGRAM_DIR EMULATOR...

Types `almaq` and Enter at the console and reads the screen: the result
line must show the letter itself, whatever the console's code page. The
same run with standard output into a file must write the UTF-8 bytes.
Skips (status 77), saying why, where tmux or the emulator is missing.
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
SHOWN = "A maganhangz\u00f3k aranya (2/5): 40.00 %"
WRITTEN = b"Adj meg karaktereket:\r\nA maganhangz\xc3\xb3k aranya (2/5): 40.00 %"


def wait(what, check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.2)
    sys.exit(f"timed out waiting for {what}")


def main():
    program_dir, emulator = sys.argv[1], sys.argv[2:]
    for tool in ["tmux"] + emulator[:1]:
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed, and the console test needs it")
            sys.exit(SKIPPED)
    # A UTF-8 terminal: with LC_ALL=C the pane would show no accented letter at all.
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE")}
    env["LANG"] = "C.UTF-8"
    program = os.path.join(program_dir, "vowel_ratio.exe")
    tmux = ["tmux", "-u", "-L", f"konzol-console-{os.getpid()}", "-f", "/dev/null"]

    def run_tmux(*words):
        """tmux's output; a failing tmux command ends the test, saying what tmux said."""
        done = subprocess.run(tmux + list(words), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if done.returncode != 0:
            sys.exit(f"tmux {words[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        return done.stdout.decode("utf-8", "replace")

    def run_in_pane(redirect):
        command = " ".join(shlex.quote(word) for word in emulator + [program]) + redirect + "; sleep 600"
        run_tmux("new-session", "-d", "-x", "100", "-y", "20", command)

    def screen():
        return run_tmux("capture-pane", "-p")

    def type_line(text):
        run_tmux("send-keys", text, "Enter")

    try:
        run_in_pane("")
        wait("the request on the screen", lambda: "Adj meg karaktereket:" in screen(), 120)
        type_line("almaq")
        lines = wait("the result on the screen", lambda: [l for l in screen().splitlines() if "%" in l], 30)
        if lines[0].rstrip() != SHOWN:
            sys.exit(f"the screen shows {lines[0].rstrip()!r}, expected {SHOWN!r}:\n{screen()}")
        subprocess.run(tmux + ["kill-server"], env=env)

        with tempfile.TemporaryDirectory() as scratch:
            written = os.path.join(scratch, "written")
            run_in_pane(" > " + shlex.quote(written))
            wait("the request in the file", lambda: os.path.exists(written) and b"\n" in open(written, "rb").read(), 120)
            type_line("almaq")
            wait("the result in the file", lambda: b"%" in open(written, "rb").read(), 30)
            time.sleep(0.5)
            content = open(written, "rb").read()
            if content != WRITTEN:
                sys.exit(f"the file holds {content!r}, expected {WRITTEN!r}")
    finally:
        subprocess.run(tmux + ["kill-server"], env=env, stderr=subprocess.DEVNULL)
    print(f"shown at the console: {SHOWN}")


if __name__ == "__main__":
    main()
