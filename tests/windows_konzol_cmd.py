#!/usr/bin/env python3
"""konzol.cmd, the .zip's console for a double click, under wine at a
console in a terminal multiplexer:

    windows_konzol_cmd.py PROGRAM_DIR EMULATOR...

Started from another folder, it must greet in Hungarian, as the console's
code page can show it, and in English; give a prompt in PROGRAM_DIR, run
euler_sum.exe typed there, and give the prompt again once the program has
ended: the console stays open. Each row is a console of another code page.
Skips (status 77), saying why, where tmux is missing.
"""

import os
import shlex
import subprocess
import sys
import tempfile
import unicodedata

from tmux_console import Console, skip_without, type_until, utf8_environment, wait

SAYS = "Type a program's name and Enter, e.g. vowel_ratio.exe"
GREETING = "Írd be egy program nevét, és nyomj Entert, például: vowel_ratio.exe. Az exit bezárja a konzolt."
WITHOUT_ACCENTS = "".join(c for c in unicodedata.normalize("NFD", GREETING) if not unicodedata.combining(c))
ANSWER = "Az e szam kozelitve: 2.718282"

# wine takes the console's code page from the locale: 437 from C.UTF-8,
# 852 from hu_HU.UTF-8, made for the test where the system lacks it. It
# reads a batch file in that code page whatever chcp sets, so 65001's
# greeting is checked by its bytes alone (greetings_agree).
ROWS = [
    ("code page 437, without accents", None, WITHOUT_ACCENTS),
    ("code page 852, Hungarian", "hu_HU.UTF-8", GREETING),
]


def greetings_agree(launcher):
    """The three greetings of konzol.cmd say the same, each in its code page."""
    with open(launcher, "rb") as file:
        lines = [line[len(b"echo "):].rstrip(b"\r\n") for line in file if line.startswith(b"echo ")]
    wanted = [WITHOUT_ACCENTS.encode("ascii"), GREETING.encode("cp852"), GREETING.encode("utf-8")]
    missing = [greeting for greeting in wanted if greeting not in lines]
    if missing:
        sys.exit(f"{launcher} lacks the greeting {missing}; its echo lines: {lines}")


def environment(locale, scratch):
    """A UTF-8 terminal's, in `locale` where given, made in `scratch`."""
    env = utf8_environment()
    if locale:
        made = os.path.join(scratch, "locales")
        os.makedirs(made)
        subprocess.run(["localedef", "-i", locale.split(".")[0], "-f", "UTF-8", os.path.join(made, locale)],
                       check=True, capture_output=True)
        env.update(LOCPATH=made, LC_ALL=locale)
    return env


def main():
    program_dir, emulator = sys.argv[1], sys.argv[2:]
    skip_without(["tmux"], "the konzol.cmd test")
    launcher = os.path.join(program_dir, "konzol.cmd")
    greetings_agree(launcher)
    # The prompt names the folder as wine's drive Z: sees it.
    prompt = "Z:" + os.path.realpath(program_dir).replace("/", "\\") + ">"
    for name, locale, greeting in ROWS:
        with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as scratch:
            with Console(os.path.join(scratch, "console"), environment(locale, scratch)) as console:
                console.start(f"cd / && {shlex.join(emulator)} cmd /c {shlex.quote(launcher)}; sleep 600", 200, 30)
                try:
                    wait("its lines and the prompt", lambda: all(
                        text in console.screen() for text in (greeting, SAYS, prompt)), 120, quit_on_timeout=False)
                    # Typed twice, the program runs twice: harmless.
                    type_until("konzol.cmd's typing", "the program's answer", console,
                               lambda: ANSWER in console.screen(), 60, ("euler_sum.exe", "Enter"),
                               quit_on_timeout=False)
                    after = lambda: console.screen().split(ANSWER, 1)[-1]
                    wait("the prompt after the program", lambda: prompt in after(), 30, quit_on_timeout=False)
                except TimeoutError as waited:
                    sys.exit(f"{name}: timed out waiting for {waited}; the console shows:\n{console.screen()}")
        print(f"{name}: konzol.cmd greeted, ran a program in {prompt} and stayed open")


if __name__ == "__main__":
    main()
