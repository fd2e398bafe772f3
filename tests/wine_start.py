#!/usr/bin/env python3
"""Every start of a program under wine, whichever test makes it:

    wine_start.py EMULATOR... PROGRAM [ARGUMENT...]

Runs the command on the caller's streams, as if it were started directly,
and ends as it ended. Now and then wine ends a start at once with nothing
on either stream, the program never having run (why: below). Such a
start, and only such a one, is started again, RETRIES times at most: one
under wine that ends with EMPTY_STATUS within EMPTY_SECONDS, no byte
written. A signal, any output or another status is the outcome at once, as
is a timeout, which is the caller's. Each start tried again leaves one line
in the file that KONZOL_WINE_RETRIES names (standard error where unset),
which .ci/run counts. A stand-in counts as wine where KONZOL_COUNTS_AS_WINE=1.

To see what a start wrote, a pipe is passed through a pipe of this
script's, and a terminal through a terminal of its own; a file is handed
over as it is and seen by its offset, and a device (/dev/full) is handed
over and not seen. A reader that has gone is passed on before any input:
the program's next write fails, as it would without this script.
"""

import ctypes
import fcntl
import os
import select
import shlex
import signal
import stat
import sys
import termios
import time
import tty

# Why a start runs nothing, as found: wine64 is linked at a fixed address,
# and the kernel puts its heap at a random one up to 1 GiB above it.
# Without wine64-preloader, which reserves wine's fixed areas before
# anything else is mapped, wine64 runs itself again, and about one start
# in 8,000 has its heap on the page that wine must map at 0x7ffe0000
# (the shared user data). That start ends at once with status 1, before it
# has reached the server; with WINEDEBUG=-all it says nothing. With the
# preloader, which .ci/run installs, the page is reserved first; the rule
# stays for a wine without it.
#
# A program that runs takes longer than EMPTY_SECONDS only for its own
# work, and the runners allow each start a minute.
EMPTY_STATUS = 1
EMPTY_SECONDS = 5
RETRIES = 2
CHUNK = 65536
PR_SET_PDEATHSIG = 1
STREAMS = (0, 1, 2)


def main():
    command = sys.argv[1:]
    if not command:
        sys.exit("usage: wine_start.py EMULATOR... PROGRAM [ARGUMENT...]")
    streams = Streams((sys.stdin, sys.stdout, sys.stderr))
    under_wine = os.path.basename(command[0]).startswith("wine") or os.environ.get("KONZOL_COUNTS_AS_WINE") == "1"
    try:
        for start in range(1, RETRIES + 2):
            began = time.monotonic()
            status = streams.run(command)
            took = time.monotonic() - began
            if not (under_wine and start <= RETRIES and ran_nothing(status, took, streams)):
                break
            note(f"wine_start: start {start} of {shlex.join(command)} ran nothing "
                 f"(status {EMPTY_STATUS}, {took:.2f} s, no output; streams {'/'.join(streams.kinds)}); "
                 "started once more")
    finally:
        streams.close()
    end_as(status)


def ran_nothing(status, took, streams):
    return (os.WIFEXITED(status) and os.WEXITSTATUS(status) == EMPTY_STATUS
            and took < EMPTY_SECONDS and streams.written == 0 and not streams.files_moved())


def note(line):
    path = os.environ.get("KONZOL_WINE_RETRIES")
    if not path:
        print(line, file=sys.stderr, flush=True)
        return
    with open(path, "a") as log:
        log.write(line + "\n")


def end_as(status):
    if os.WIFSIGNALED(status):
        signal.signal(os.WTERMSIG(status), signal.SIG_DFL)
        os.kill(os.getpid(), os.WTERMSIG(status))
    sys.exit(os.waitstatus_to_exitcode(status))


class Streams:
    """The three streams as the program gets them, and how many bytes it wrote."""

    def __init__(self, python_streams):
        self.written = 0
        self.child = None
        self.saved_mode = None
        self.master = self.slave = None  # a terminal of this script's, where a stream is a terminal
        self.given = [None, None, None]  # the program's descriptor for each stream; None: closed
        self.relays = []  # (read end, outer descriptor, whether that is a pipe) for output passed through
        self.offsets = {}  # each output file's descriptor, and its offset at the start
        self.input_to = None  # where the caller's input is passed, if it is
        self.pending = b""
        self.kinds = kinds = [kind_of(fd) if stream is not None else "closed"
                              for fd, stream in zip(STREAMS, python_streams)]
        for fd, kind in zip(STREAMS, kinds):
            if kind == "closed":
                # Held here, so that no descriptor of this script's takes its number.
                held = os.open(os.devnull, os.O_RDONLY)
                if held != fd:
                    os.dup2(held, fd, inheritable=False)
                    os.close(held)
        if "terminal" in kinds:
            self.master, self.slave = os.openpty()
            outer = STREAMS[kinds.index("terminal")]
            fcntl.ioctl(self.slave, termios.TIOCSWINSZ, fcntl.ioctl(outer, termios.TIOCGWINSZ, b"\0" * 8))
            shown = [fd for fd, kind in zip(STREAMS[1:], kinds[1:]) if kind == "terminal"]
            if shown:
                self.relays.append((self.master, shown[0], False))
            if kinds[0] == "terminal":
                self.saved_mode = termios.tcgetattr(0)
                tty.setraw(0)
                self.input_to = self.master
        pipes = {}
        for fd, kind in zip(STREAMS, kinds):
            if kind in ("file", "device"):
                self.given[fd] = fd
                if kind == "file" and fd != 0:
                    self.offsets[fd] = 0
            elif kind == "terminal":
                self.given[fd] = self.slave
            elif kind == "pipe" and fd == 0:
                # Its read end stays open here: what one start left is there for the next.
                self.given[0], self.input_to = os.pipe()
            elif kind == "pipe":
                # 2>&1: one pipe for both, so that their order stays.
                key = (os.fstat(fd).st_dev, os.fstat(fd).st_ino)
                if key not in pipes:
                    pipes[key] = os.pipe()
                    self.relays.append((pipes[key][0], fd, True))
                self.given[fd] = pipes[key][1]
        for read_end, _, _ in self.relays:
            os.set_blocking(read_end, False)
        if self.input_to is not None:
            os.set_blocking(self.input_to, False)
        for forwarded in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(forwarded, self.pass_on)

    def pass_on(self, number, _):
        """A signal to the program while it runs, else to this script as if it had no handler."""
        if self.child is not None:
            os.kill(self.child, number)
            return
        signal.signal(number, signal.SIG_DFL)
        os.kill(os.getpid(), number)

    def run(self, command):
        """Starts the command, passes its streams through until it ends, and gives its wait status."""
        self.written = 0
        for fd in self.offsets:
            self.offsets[fd] = os.lseek(fd, 0, os.SEEK_CUR)
        self.child = spawn(command, self.given, self.slave)
        ended = os.pidfd_open(self.child)
        try:
            while not self.relay(ended):
                pass
            _, status = os.waitpid(self.child, 0)
            self.child = None
        finally:
            os.close(ended)
        # What it wrote just before it ended.
        for read_end, outer, _ in list(self.relays):
            self.forward(read_end, outer)
        return status

    def relay(self, ended):
        """One round of passing bytes on; true once the program has ended."""
        poll = select.poll()
        poll.register(ended, select.POLLIN)
        for read_end, outer, is_pipe in self.relays:
            poll.register(read_end, select.POLLIN)
            if is_pipe:
                poll.register(outer, 0)  # told when its reader has gone
        if self.input_to is not None:
            if self.pending:
                poll.register(self.input_to, select.POLLOUT)
            else:
                poll.register(0, select.POLLIN)
        events = dict(poll.poll())
        # A reader gone first: then no input reaches the program before its
        # write has nowhere to go.
        for read_end, outer, _ in list(self.relays):
            if events.get(outer, 0) & (select.POLLERR | select.POLLHUP):
                self.reader_gone(read_end)
        for read_end, outer, _ in list(self.relays):
            if events.get(read_end, 0):
                self.forward(read_end, outer)
        if events.get(0, 0) and not self.pending:
            self.take_input()
        elif self.pending and events.get(self.input_to, 0):
            self.give_input()
        return ended in events

    def forward(self, read_end, outer):
        while any(read_end == r for r, _, _ in self.relays):
            try:
                data = os.read(read_end, CHUNK)
            except OSError:  # nothing more now, or a terminal with no program on it
                return
            if not data:
                return
            self.written += len(data)
            try:
                write_all(outer, data)
            except BrokenPipeError:
                self.reader_gone(read_end)

    def reader_gone(self, read_end):
        self.relays = [relay for relay in self.relays if relay[0] != read_end]
        os.close(read_end)

    def take_input(self):
        try:
            self.pending = os.read(0, CHUNK)
        except BlockingIOError:
            return
        if self.pending:
            self.give_input()
            return
        # The end of input: passed on through a pipe; a terminal keeps its own.
        if self.input_to != self.master:
            os.close(self.input_to)
        self.input_to = None

    def give_input(self):
        try:
            self.pending = self.pending[os.write(self.input_to, self.pending):]
        except BlockingIOError:
            pass
        except BrokenPipeError:
            self.pending = b""

    def files_moved(self):
        """Whether the program wrote into a file it was handed."""
        return any(os.lseek(fd, 0, os.SEEK_CUR) != offset for fd, offset in self.offsets.items())

    def close(self):
        if self.saved_mode is not None:
            termios.tcsetattr(0, termios.TCSADRAIN, self.saved_mode)


def kind_of(fd):
    if os.isatty(fd):
        return "terminal"
    mode = os.fstat(fd).st_mode
    if stat.S_ISREG(mode):
        return "file"
    if stat.S_ISFIFO(mode) or stat.S_ISSOCK(mode):
        return "pipe"
    return "device"


def write_all(fd, data):
    while data:
        try:
            data = data[os.write(fd, data):]
        except BlockingIOError:  # a caller's descriptor may be non-blocking
            select.select([], [fd], [])


def spawn(command, given, slave):
    """The command started on the descriptors `given` (None: closed); on the
    terminal `slave` as its own session's where there is one; and ended with
    this script, should this script be killed."""
    prctl = ctypes.CDLL(None, use_errno=True).prctl
    parent = os.getpid()
    child = os.fork()
    if child:
        return child
    try:
        prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
        if os.getppid() != parent:
            os._exit(1)
        # Python's own ignored signals too, as a shell would start the command.
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGPIPE, signal.SIGXFSZ):
            signal.signal(number, signal.SIG_DFL)
        # Out of the way first, as a descriptor given may be 0, 1 or 2.
        high = [None if fd is None else fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10) for fd in given]
        for target, fd in zip(STREAMS, high):
            if fd is not None:
                os.dup2(fd, target)
            elif is_open(target):
                os.close(target)
        if slave is not None:
            os.setsid()
            fcntl.ioctl(given.index(slave), termios.TIOCSCTTY, 0)
        os.execvp(command[0], command)
    except OSError as error:
        os.write(2, f"wine_start.py: cannot start {command[0]}: {error.strerror}\n".encode())
    os._exit(127)


def is_open(fd):
    try:
        os.fstat(fd)
        return True
    except OSError:
        return False


if __name__ == "__main__":
    main()
