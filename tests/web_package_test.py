#!/usr/bin/env python3
"""The site's .zip as cpack made it: exactly the site's files, as the tests
ran them, and the licence; a single file that names no file beside it; and
a runner that runs where the .zip is unpacked.

    web_package_test.py ZIP SITE_DIR NODE FILE...
"""

import os
import re
import subprocess
import sys
import tempfile
import zipfile

VOWEL_RUN = (b"alma\nq", "Adj meg karaktereket:\nA maganhangz\u00f3k aranya (2/6): 33.33 %".encode())


def main():
    package, site, node, *files = sys.argv[1:]
    faults = []
    with zipfile.ZipFile(package) as archive:
        names = [name for name in archive.namelist() if not name.endswith("/")]
        top = {name.split("/", 1)[0] for name in names}
        if len(top) != 1:
            sys.exit(f"{package}: not one folder at the top, but {sorted(top)}")
        folder = top.pop()
        held = sorted(name.split("/", 1)[1] for name in names)
        wanted = sorted(files + ["LICENSE"])
        if held != wanted:
            faults.append(f"holds {held}, not {wanted}")
        with tempfile.TemporaryDirectory() as scratch:
            archive.extractall(scratch)
            unpacked = os.path.join(scratch, folder)
            faults += differences(site, unpacked, files)
            faults += foreign_references(os.path.join(unpacked, "konzol-programok.html"))
            faults += runner_faults(node, os.path.join(unpacked, "run.mjs"))
    if faults:
        sys.exit(f"{package}:\n" + "\n".join(faults))
    print(f"{package}: the site as tested, {len(files)} files and the licence; its runner runs")


def differences(site, unpacked, files):
    faults = []
    for name in files:
        shipped = os.path.join(unpacked, name)
        if os.path.exists(shipped) and read(shipped) != read(os.path.join(site, name)):
            faults.append(f"{name} differs from the site the tests ran")
    return faults


def foreign_references(single_file):
    """The single file runs opened by itself, so it refers to nothing beside it."""
    if not os.path.exists(single_file):
        return []
    text = read(single_file).decode("utf-8")
    found = [m for m in re.findall(r'(?:src|href)="([^"#]*)"', text) if not m.startswith("data:")]
    return [f"konzol-programok.html refers to {target}, a file beside it" for target in found]


def runner_faults(node, runner):
    typed, want = VOWEL_RUN
    done = subprocess.run([node, runner, "vowel_ratio"], input=typed, capture_output=True, timeout=60)
    if done.stdout != want or done.returncode != 0:
        return [f"run.mjs vowel_ratio gave {done.stdout!r} and status {done.returncode}, not {want!r} and 0"]
    return []


def read(path):
    with open(path, "rb") as file:
        return file.read()


if __name__ == "__main__":
    main()
