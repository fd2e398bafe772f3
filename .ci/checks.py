#!/usr/bin/env python3
"""The checks of .ci/run that are easier said in Python; each exits 1 with
one line or a short list saying what is wrong.

    checks.py dead-links ROOT DOCUMENT...
    checks.py stack-protector COMPILE_COMMANDS_JSON
    checks.py crlf TEXT_FILE...
"""

import json
import os
import re
import sys


def dead_links(root, *documents):
    dead = []
    for document in documents:
        with open(os.path.join(root, document), encoding="utf-8") as file:
            text = file.read()
        for target in re.findall(r"\]\(([^)#]+)(?:#[^)]*)?\)", text):
            if "://" not in target and not os.path.exists(os.path.join(root, os.path.dirname(document), target)):
                dead.append(f"{document}: {target}")
    if dead:
        sys.exit("links to nothing:\n" + "\n".join(dead))


def stack_protector(compile_commands):
    """-strong adds no canary where a function has no array, so the flag is
    checked where it is given: every compile."""
    with open(compile_commands, encoding="utf-8") as file:
        commands = json.load(file)
    missing = [c["file"] for c in commands if "-fstack-protector-strong" not in c["command"]]
    if missing or not commands:
        sys.exit(f"compiled without -fstack-protector-strong: {missing or 'no compile at all'}")


def crlf(*texts):
    for text in texts:
        with open(text, "rb") as file:
            data = file.read()
        if data.count(b"\n") == 0 or data.count(b"\n") != data.count(b"\r\n"):
            sys.exit(f"{text}: not text with CR LF line ends")


CHECKS = {
    "dead-links": dead_links,
    "stack-protector": stack_protector,
    "crlf": crlf,
}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in CHECKS:
        sys.exit(__doc__)
    CHECKS[sys.argv[1]](*sys.argv[2:])
