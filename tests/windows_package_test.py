#!/usr/bin/env python3
"""The .zip as cpack made it, its programs run under wine where it is
unpacked:

    windows_package_test.py ZIP PROGRAM_DIR EMULATOR...

Its vowel_ratio.exe, stripped, must answer as the one built in
PROGRAM_DIR, byte for byte; its konzol.cmd, started from another folder,
must run a program typed there in its own folder.
"""

import glob
import os
import subprocess
import sys
import tempfile
import zipfile

TYPED = b"alma\nq"
ANSWER = b">Az e szam kozelitve: 2.718282"


def run(command, typed, cwd=None):
    return subprocess.run(command, input=typed, capture_output=True, timeout=60, cwd=cwd)


def main():
    package, program_dir, emulator = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        with zipfile.ZipFile(package) as archive:
            archive.extractall(scratch)
        unpacked = glob.glob(os.path.join(scratch, "*", "vowel_ratio.exe"))
        if len(unpacked) != 1:
            sys.exit(f"{package} holds no one folder with vowel_ratio.exe: {os.listdir(scratch)}")
        folder = os.path.dirname(unpacked[0])
        from_zip = run(emulator + [unpacked[0]], TYPED)
        built = run(emulator + [os.path.join(program_dir, "vowel_ratio.exe")], TYPED)
        if not from_zip.stdout:
            failures.append(f"the .zip's vowel_ratio.exe wrote nothing (status {from_zip.returncode}, "
                            f"saying {from_zip.stderr!r})")
        elif (from_zip.stdout, from_zip.returncode) != (built.stdout, built.returncode) or built.returncode != 0:
            failures.append(f"the .zip's vowel_ratio.exe wrote {from_zip.stdout!r} (status {from_zip.returncode}), "
                            f"the one built {built.stdout!r} (status {built.returncode})")
        # Typed into its console, from the root folder.
        console = run(emulator + ["cmd", "/c", os.path.join(folder, "konzol.cmd")], b"euler_sum.exe\r\nexit\r\n",
                      cwd="/")
        if ANSWER not in console.stdout:
            failures.append(f"the .zip's konzol.cmd does not run a program in its folder: it wrote "
                            f"{console.stdout!r} (status {console.returncode}, saying {console.stderr!r})")
    if failures:
        sys.exit("\n".join(failures))
    print("the .zip's vowel_ratio.exe answers as the one built; its konzol.cmd runs a program in its folder")


if __name__ == "__main__":
    main()
