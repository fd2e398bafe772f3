#!/usr/bin/env python3
"""po/roff_fixup.py, which makes po4a's Hungarian pages as the English are
written, on rows of its own:

    roff_fixup_test.py
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "po"))
from roff_fixup import fixed  # noqa: E402

ENGLISH = ".Dd January 4, 2027\n.Dt WALLIS_PI 1\n.Os konzol-programok 1.1.0\n.Sh NAME\n"
LONG = ("Az \u00e9rt\u00e9k egy sz\u00e1m ezer \u00e9s t\u00edzezer k\u00f6z\u00f6tt, "
        "amelyet a program \u00fajra k\u00e9r, ha nem j\u00f3, \u00e9s addig k\u00e9r, "
        "am\u00edg j\u00f3t nem kap a bemenet\u00e9n.")

# name: (po4a's lines, the lines made)
ROWS = {
    "the date and version from the English": (
        [".Dd", ".Os"], [".Dd January 4, 2027", ".Os konzol-programok 1.1.0"]),
    "a comment dropped": (['.\\" po4a says', ".Sh N\u00c9V"], [".Sh N\\[u00C9]V"]),
    "each letter beyond ASCII escaped": (
        ["\u00cdrd be a sz\u00e1mot: \u0151 \u0171"], ["\\[u00CD]rd be a sz\\[u00E1]mot: \\[u0151] \\[u0171]"]),
    "each sentence on a line of its own": (
        ["Egy mondat.  Egy k\u00e9rd\u00e9s?  Egy felki\u00e1lt\u00e1s!  V\u00e9ge."],
        ["Egy mondat.", "Egy k\\[u00E9]rd\\[u00E9]s?", "Egy felki\\[u00E1]lt\\[u00E1]s!", "V\\[u00E9]ge."]),
    "one space after a dot splits nothing": (["Pl. egy sz\u00f3."], ["Pl. egy sz\\[u00F3]."]),
    "a macro line ending in an escape": ([".It Sz\u00f3"], [".It Sz\\[u00F3]\\&"]),
    "a macro line ending in another bracket": ([".Op Fl x ]"], [".Op Fl x ]"]),
    "a cut line that would begin with a dot": (
        ["a" * 70 + " b" * 4 + " .c"], ["a" * 70 + " b b b b", "\\&.c"]),
}


def check_long_line(failures):
    """A text line past 80 bytes once escaped: cut at spaces into lines of 80
    bytes at most, which hold its words in order."""
    made = fixed(".Dd\n" + LONG + "\n", ENGLISH).split("\n")[1:-1]
    too_long = [line for line in made if len(line.encode()) > 80]
    words = " ".join(made).split()
    wanted = fixed(".Dd\n" + LONG.replace(" ", "\n") + "\n", ENGLISH).split("\n")[1:-1]
    if len(made) < 2 or too_long or words != wanted:
        failures.append(f"a long line: made {made}; lines past 80 bytes {too_long}")


def main():
    failures = []
    for name, (lines, wanted) in ROWS.items():
        made = fixed("\n".join(lines) + "\n", ENGLISH)
        if made != "\n".join(wanted) + "\n":
            failures.append(f"{name}: made {made.splitlines()}, expected {wanted}")
    check_long_line(failures)
    if failures:
        sys.exit("\n".join(failures))
    print(f"{len(ROWS) + 1} rows made as the English pages are written")


if __name__ == "__main__":
    main()
