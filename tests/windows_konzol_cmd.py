#!/usr/bin/env python3
"""konzol.cmd, the .zip's console for a double click, under wine at a
console in a terminal multiplexer:

    windows_konzol_cmd.py PROGRAM_DIR EMULATOR...

Started from another folder, it must say how to start a program, give a
prompt in PROGRAM_DIR, run euler_sum.exe typed there, and give the prompt
again once the program has ended: the console stays open. Skips (status
77), saying why, where tmux or the emulator is missing.
"""

import os
import shutil
import sys
import tempfile

from tmux_console import Console
from windows_console import type_until, wait

SKIPPED = 77
SAYS = "Type a program's name and Enter, e.g. vowel_ratio.exe"
ANSWER = "Az e szam kozelitve: 2.718282"


def main():
    program_dir, emulator = sys.argv[1], sys.argv[2:]
    for tool in ["tmux"] + emulator[:1]:
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed, and the konzol.cmd test needs it")
            sys.exit(SKIPPED)
    launcher = os.path.join(program_dir, "konzol.cmd")
    # The prompt names the folder as wine's drive Z: sees it.
    prompt = "Z:" + os.path.realpath(program_dir).replace("/", "\\") + ">"
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as scratch:
        with Console(os.path.join(scratch, "console"), dict(os.environ)) as console:
            console.start(f"cd / && {' '.join(emulator)} cmd /c '{launcher}'; sleep 600", 200, 30)
            try:
                wait("its line and the prompt", lambda: SAYS in console.screen() and prompt in console.screen(), 120,
                     quit_on_timeout=False)
                # Typed twice, the program runs twice: harmless.
                type_until("the program's answer", console, lambda: ANSWER in console.screen(), 60,
                           keys=("euler_sum.exe", "Enter"), quit_on_timeout=False)
                after = lambda: console.screen().split(ANSWER, 1)[-1]
                wait("the prompt after the program", lambda: prompt in after(), 30, quit_on_timeout=False)
            except TimeoutError as waited:
                sys.exit(f"timed out waiting for {waited}; the console shows:\n{console.screen()}")
    print(f"konzol.cmd said how to start a program, ran one in {prompt} and stayed open")


if __name__ == "__main__":
    main()
