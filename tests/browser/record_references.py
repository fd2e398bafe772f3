#!/usr/bin/env python3
"""Records what a real terminal shows for each typed session of
sessions.json, the Linux build of each program running in tmux:

    record_references.py PROGRAM_DIR > references.json
    record_references.py --differences PROGRAM_DIR

With --differences it records the sessions that differ by design at the
page and checks each screen and status against what the session gives for
Linux: the Linux side of those rows (the browser test checks the page's).

Each session starts the program in a fresh tmux server (a socket of its
own in a folder of its own), waits for its ready text, sends the session's
keys, waits for the program to end, and keeps the screen: line by line,
trailing blanks removed, wrapped lines joined (capture-pane -J, with the lines that scrolled off
when tmux wrote its "Pane is dead" line), with the
lines that match one of the session's draw patterns kept as that pattern,
and the exit status (128 + the signal for a program that a signal ended),
kept by a small wrapper that lets Ctrl-C end the program alone.
The browser test compares the page with these. Run by hand when a session
or a program's output changes; the result is committed.
"""

import json
import os
import re
import shlex
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from tmux_console import Console  # noqa: E402
KEYS = {"Enter": "Enter", "Backspace": "BSpace", "Ctrl-U": "C-u", "Ctrl-D": "C-d", "Ctrl-C": "C-c"}


def wait(what, check, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.05)
    raise TimeoutError(f"timed out waiting for {what}")


def lines_of(screen, draws):
    lines = [line.rstrip() for line in screen.split("\n")]
    lines = [line for line in lines if not line.startswith("Pane is dead")]
    while lines and lines[-1] == "":
        lines.pop()
    kept = []
    for line in lines:
        pattern = next((p for p in draws if re.fullmatch(p, line)), None)
        kept.append({"match": pattern} if pattern else line)
    return kept


# Runs the program and keeps its status in a file, as a shell would report
# it; Ctrl-C is for the program alone. tmux may lose the last output of a
# pane whose process ends at once, so the wrapper stays a moment.
WRAPPER = """
import signal, subprocess, sys, time
signal.signal(signal.SIGINT, signal.SIG_IGN)
done = subprocess.run(sys.argv[2:], preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
with open(sys.argv[1], "w") as f:
    f.write(str(128 - done.returncode if done.returncode < 0 else done.returncode))
time.sleep(0.5)
"""


def open_pane(folder, command):
    """The program alone in a pane that stays, with its screen, once it has ended."""
    env = dict(os.environ, LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    pane = Console(folder, env, ["set -g remain-on-exit on"])
    pane.start(command, 200, 50)
    return pane


def screen_of(pane):
    # -S -: the lines that scrolled off when tmux wrote its "Pane is dead" line.
    return pane.screen("-J", "-S", "-")


def record(session, program_dir):
    status_file = os.path.join(tempfile.mkdtemp(), "status")
    command = " ".join(shlex.quote(word) for word in
                       [sys.executable, "-c", WRAPPER, status_file, os.path.join(program_dir, session["program"])])
    folder = tempfile.TemporaryDirectory(ignore_cleanup_errors=True)
    pane = open_pane(folder.name, command)
    try:
        wait("the ready text", lambda: session["ready"] in screen_of(pane))
        absences = []
        for step in session["steps"]:
            if step.get("at", "linux") != "linux":
                continue
            if "type" in step:
                pane.run("send-keys", "-l", step["type"] * step.get("times", 1))
            elif "compose" in step:
                pane.run("send-keys", "-l", step["compose"])
            elif "key" in step:
                pane.run("send-keys", KEYS[step["key"]])
            elif "paste" in step:
                pane.run("set-buffer", step["paste"])
                pane.run("paste-buffer")
            elif "absent" in step:
                # Proven by what comes after: all the screen shows from
                # here is the step's "next", checked at the end.
                marked = screen_of(pane).rstrip("\n")
                if step["absent"] in marked:
                    sys.exit(f"{session['name']}: {step['absent']!r} shown too early")
                absences.append((step, marked))
            elif "again" in step:
                wait("the end of the run", lambda: pane.value("pane_dead") == "1")
                pane.close()
                folder.cleanup()
                folder = tempfile.TemporaryDirectory(ignore_cleanup_errors=True)
                pane = open_pane(folder.name, command)
                wait("the ready text", lambda: session["ready"] in screen_of(pane))
            time.sleep(0.2)
        wait("the end of the run", lambda: pane.value("pane_dead") == "1")
        shown = screen_of(pane)
        for step, marked in absences:
            since = None
            if shown.startswith(marked):
                since = "\n".join(line.rstrip() for line in shown[len(marked):].split("\n")
                                  if not line.startswith("Pane is dead")).strip("\n")
            if since != step["next"]:
                sys.exit(f"{session['name']}: after {step['absent']!r} was absent, {since!r} came, not {step['next']!r}")
        with open(status_file) as f:
            status = int(f.read())
        return {"screen": lines_of(screen_of(pane), session.get("draws", [])), "status": status}
    finally:
        pane.close()
        folder.cleanup()
        shutil.rmtree(os.path.dirname(status_file), ignore_errors=True)


def expanded(line):
    """A screen line of sessions.json: a text, or a text repeated, then another."""
    if isinstance(line, dict) and "repeat" in line:
        return line["repeat"] * line["times"] + line.get("then", "")
    return line


def check_differences(sessions, program_dir):
    failures = []
    for session in sessions:
        recorded = record(session, program_dir)
        expected = {"screen": [expanded(line) for line in session["linux"]["screen"]],
                    "status": session["linux"]["status"]}
        if recorded != expected:
            failures.append(f"{session['name']}: the terminal showed {json.dumps(recorded, ensure_ascii=False)}, "
                            f"expected {json.dumps(expected, ensure_ascii=False)}")
        else:
            print(f"ok: {session['name']}: {session['why']}")
    if failures:
        sys.exit("\n".join(failures))


def main():
    differences = sys.argv[1] == "--differences"
    program_dir = sys.argv[2 if differences else 1]
    with open(os.path.join(HERE, "sessions.json"), encoding="utf-8") as f:
        listed = json.load(f)
    if differences:
        if not shutil.which("tmux"):
            print("skipped: the terminal's side needs tmux")
            sys.exit(77)
        if not os.path.exists(os.path.join(program_dir, "vowel_ratio")):
            print(f"skipped: no Linux build in {program_dir} (the ci preset's, built first)")
            sys.exit(77)
        check_differences(listed["differences"], program_dir)
        return
    references = {}
    for session in listed["sessions"]:
        try:
            references[session["name"]] = record(session, program_dir)
        except TimeoutError as error:
            sys.exit(f"{session['name']}: {error}")
    json.dump(references, sys.stdout, ensure_ascii=False, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
