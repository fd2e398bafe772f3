#!/usr/bin/env python3
"""Each test that plays rows ends on its own, its closers and its check for
processes left included, before ctest's TIMEOUT would kill it:

    deadlines_test.py BUILD_DIR

Reads each test's command and properties from ctest (--show-only=json-v1).
A test whose script plays rows is started as ctest starts it, with
KONZOL_SHOW_DEADLINES=1: the runner then prints its deadlines, in ms, and
ends before it does anything else. The test's deadline, the closers' and
the check's must add up to less than its TIMEOUT, which it must have.
"""

import json
import os
import subprocess
import sys

# A runner's start, before its deadline counts.
SHOW_SECONDS = 60


def properties_of(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def plays_rows(command, folder):
    """Whether the script node is given plays rows, through runRows itself
    or through the benchmark's layer over it."""
    if not os.path.basename(command[0]).startswith("node") or len(command) < 2:
        return False
    script = command[1]
    with open(os.path.join(folder or "", script), encoding="utf-8") as file:
        text = file.read()
    return "runRows(" in text or "engine_layer.mjs" in text


def deadlines_of(test, properties):
    env = dict(os.environ, KONZOL_SHOW_DEADLINES="1")
    env.update(item.split("=", 1) for item in properties.get("ENVIRONMENT", []))
    shown = subprocess.run(test["command"], env=env, cwd=properties.get("WORKING_DIRECTORY"),
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=SHOW_SECONDS)
    lines = [line for line in shown.stdout.splitlines() if line.startswith("deadlines: ")]
    if shown.returncode != 0 or len(lines) != 1:
        sys.exit(f"{test['name']} did not show its deadlines (status {shown.returncode}):\n"
                 f"{shown.stdout}{shown.stderr}")
    return json.loads(lines[0][len("deadlines: "):])


def main():
    build = sys.argv[1]
    listed = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                            capture_output=True, text=True, check=True)
    failures, checked = [], 0
    for test in json.loads(listed.stdout)["tests"]:
        properties = properties_of(test)
        if "command" not in test or not plays_rows(test["command"], properties.get("WORKING_DIRECTORY")):
            continue
        deadlines = deadlines_of(test, properties)
        needed = sum(deadlines.values()) / 1000
        timeout = properties.get("TIMEOUT")
        checked += 1
        if timeout is None:
            failures.append(f"{test['name']}: no TIMEOUT, and its runner needs {needed:.0f} s")
        elif needed >= timeout:
            failures.append(f"{test['name']}: TIMEOUT {timeout:.0f} s, but its runner may take {needed:.0f} s "
                            f"({', '.join(f'{k} {v / 1000:.0f} s' for k, v in deadlines.items())})")
        else:
            print(f"{test['name']}: {needed:.0f} s of deadlines within its TIMEOUT of {timeout:.0f} s")
    if checked == 0:
        sys.exit("no test plays rows: the check found nothing to check")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
