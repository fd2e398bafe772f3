"""A console for the tests that type at a real terminal: a tmux server of
its own, on a socket in a folder of the caller's, with one session. A new
server on the socket of one that is still going away may fail to start, so
each console has a folder, and so a socket, that no other one had. Beside
it, how those tests wait for the screen and type at it.
"""

import math
import os
import shutil
import subprocess
import sys
import time

from retries import Again, try_again

# What a console test exits with where it cannot run here: ctest's
# SKIP_RETURN_CODE in the tests' properties.
SKIPPED = 77


def skip_without(tools, test):
    """Ends `test` as skipped, saying why, where one of `tools` is missing."""
    for tool in tools:
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed, and {test} needs it")
            sys.exit(SKIPPED)


def utf8_environment():
    """This process's environment for a UTF-8 terminal: with LC_ALL=C a pane
    would show no accented letter at all."""
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
    env["LANG"] = "C.UTF-8"
    return env


# How long a typing is given to show before it is typed again.
RETYPE_SECONDS = 5


def wait(what, check, seconds, quit_on_timeout=True):
    """What `check()` gives once it is true, asked every 0.2 s; after `seconds`
    the caller ends, saying what it waited for, or TimeoutError(what) is raised."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.2)
    if quit_on_timeout:
        sys.exit(f"timed out waiting for {what}")
    raise TimeoutError(what)


def type_until(kind, what, console, check, seconds, keys, quit_on_timeout=True):
    """Types `keys`, again every few seconds, until `check()` holds, each
    typing again counted as `kind` (retries.py). Wine's console may drop
    what is typed before it has taken the terminal over, which on a busy
    machine can be after the request is out; so the keys must be harmless
    typed twice."""
    def typing():
        console.run("send-keys", *keys)
        try:
            return wait(what, check, RETYPE_SECONDS, quit_on_timeout=False)
        except TimeoutError:
            raise Again(f"{what}: not there {RETYPE_SECONDS} s after typing {' '.join(keys)}") from None

    try:
        return try_again(kind, max(1, math.ceil(seconds / RETYPE_SECONDS)), typing)
    except Again:
        if quit_on_timeout:
            sys.exit(f"timed out waiting for {what}")
        raise TimeoutError(what) from None


class Console:
    def __init__(self, folder, env, settings=()):
        """A console whose server reads `settings`, tmux commands, at its start."""
        os.makedirs(folder, exist_ok=True)
        conf = os.path.join(folder, "tmux.conf")
        with open(conf, "w") as f:
            f.writelines(f"{setting}\n" for setting in settings)
        self.tmux = ["tmux", "-u", "-S", os.path.join(folder, "socket"), "-f", conf]
        self.env = env

    def run(self, *words):
        """tmux's output; a failing tmux command ends the caller, saying what tmux said."""
        done = subprocess.run(self.tmux + list(words), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if done.returncode != 0:
            sys.exit(f"tmux {words[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        return done.stdout.decode("utf-8", "replace")

    def start(self, command_line, width, height):
        self.run("new-session", "-d", "-x", str(width), "-y", str(height), command_line)

    def screen(self, *options):
        return self.run("capture-pane", "-p", *options)

    def value(self, name):
        return self.run("display-message", "-p", "#{" + name + "}").strip()

    def close(self):
        subprocess.run(self.tmux + ["kill-server"], env=self.env, stderr=subprocess.DEVNULL)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
