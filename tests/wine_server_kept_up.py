#!/usr/bin/env python3
"""wine's server for the tests' prefix stays up between two cases:

    wine_server_kept_up.py PROGRAM EMULATOR...

The prefix's server is found by its environment; then nothing runs for
longer than a server of wine's own waits for a client (3 s), and PROGRAM
(euler_sum.exe) must still answer, through the same server.
"""

import os
import subprocess
import sys
import time

WINE_OWN_WAIT = 3
ANSWER = b"Az e szam kozelitve: 2.718282"


def servers_of(prefix):
    """The ids of the wineserver processes that serve `prefix`."""
    found = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as f:
                if not f.read().startswith("wineserver"):
                    continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if f"WINEPREFIX={prefix}".encode() in f.read().split(b"\0"):
                    found.add(int(entry))
        except OSError:
            continue  # gone, or another user's
    return found


def main():
    program, emulator = sys.argv[1], sys.argv[2:]
    prefix = os.environ["WINEPREFIX"]
    before = servers_of(prefix)
    if len(before) != 1:
        sys.exit(f"{len(before)} servers serve {prefix}, not the one the tests started")
    time.sleep(WINE_OWN_WAIT + 2)
    run = subprocess.run(emulator + [program], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    if run.returncode != 0 or run.stdout != ANSWER:
        sys.exit(f"after a pause the program ended with {run.returncode} and wrote {run.stdout!r}")
    after = servers_of(prefix)
    if after != before:
        sys.exit(f"the prefix was served by {sorted(before)}, then by {sorted(after)}")
    print(f"wineserver {before.pop()} stayed up")


if __name__ == "__main__":
    main()
