#!/usr/bin/env python3
"""Each test that plays rows ends on its own, its closers and its check for
processes left included, before ctest's TIMEOUT would kill it:

    deadlines_test.py BUILD_DIR

Reads each test's command and properties from ctest (--show-only=json-v1).
The tests that play rows carry the ctest label `rows`. Each is started as
ctest starts it, with KONZOL_SHOW_DEADLINES=1: the runner then prints its
deadlines, in ms, and ends before it does anything else. The test's
deadline, the closers' and the check's must add up to less than its
TIMEOUT, which it must have. Every other test that node runs is started
so too, and must not print them: one that does plays rows without the
label, and would be left out.
"""

import concurrent.futures
import json
import os
import subprocess
import sys

# A runner's start, before its deadline counts; and the most a test that
# is no runner may take, started so.
SHOW_SECONDS = 60

LABEL = "rows"


def properties_of(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def shown_deadlines(test, properties):
    """The deadlines lines the test prints with KONZOL_SHOW_DEADLINES set,
    and how it ended."""
    env = dict(os.environ, KONZOL_SHOW_DEADLINES="1")
    env.update(item.split("=", 1) for item in properties.get("ENVIRONMENT", []))
    shown = subprocess.run(test["command"], env=env, cwd=properties.get("WORKING_DIRECTORY"),
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=SHOW_SECONDS)
    lines = [line for line in shown.stdout.splitlines() if line.startswith("deadlines: ")]
    return lines, shown


def deadlines_of(test, properties):
    lines, shown = shown_deadlines(test, properties)
    if shown.returncode != 0 or len(lines) != 1:
        sys.exit(f"{test['name']} did not show its deadlines (status {shown.returncode}):\n"
                 f"{shown.stdout}{shown.stderr}")
    return json.loads(lines[0][len("deadlines: "):])


def runs_node(test):
    return "command" in test and os.path.basename(test["command"][0]).startswith("node")


def unlabelled_runner(test, properties):
    """The test's name where, though it has no label `rows`, it plays rows."""
    lines, _ = shown_deadlines(test, properties)
    return test["name"] if lines else None


def main():
    build = sys.argv[1]
    listed = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                            capture_output=True, text=True, check=True)
    failures, checked, others = [], 0, []
    for test in json.loads(listed.stdout)["tests"]:
        properties = properties_of(test)
        if LABEL not in properties.get("LABELS", []):
            if runs_node(test):
                others.append((test, properties))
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
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for name in pool.map(lambda pair: unlabelled_runner(*pair), others):
            if name:
                failures.append(f"{name}: plays rows, but has no ctest label {LABEL!r}")
    print(f"{len(others)} other tests that node runs play no rows")
    if checked == 0:
        sys.exit(f"no test has the label {LABEL!r}: the check found nothing to check")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
