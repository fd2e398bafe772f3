#!/usr/bin/env python3
"""The WebAssembly build under the site's node runner against the Linux
build, on the same inputs:

    wasm_differential.py NATIVE_DIR SITE_DIR PINNED_TIME_LIBRARY PINNED_CLOCK_MODULE

Each SAME row runs both builds, from a pipe and from a file, and their
standard output, standard error and exit status must be the same bytes.
Each row of DIFFERENT shows one difference that stays, says why, and checks
both sides. Skips (status 77), saying why, where the Linux build or node is
missing.
"""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile

SKIPPED = 77
PROGRAMS = ["income_search", "top_average", "digit_count", "vowel_ratio", "wallis_pi", "euler_sum", "euler_float"]


def groups(count):
    return b"bAcedIfoGuhaJEkU" * count


# name: (program, input). Read boundaries, long lines, bad bytes and every
# program's bounds and their neighbours.
SAME = {
    "vowel_main": ("vowel_ratio", b"alma\nq\n"),
    "vowel_no_q": ("vowel_ratio", b"alma"),
    "vowel_empty": ("vowel_ratio", b""),
    "vowel_q_at_65535": ("vowel_ratio", b"a" * 65534 + b"q" + b"rest"),
    "vowel_q_at_65536": ("vowel_ratio", b"a" * 65535 + b"q" + b"rest"),
    "vowel_q_at_65537": ("vowel_ratio", b"a" * 65536 + b"q" + b"rest"),
    "vowel_groups_across_reads": ("vowel_ratio", groups(8193) + b"xaEq"),
    "vowel_bad_bytes": ("vowel_ratio", bytes(range(256)) * 3 + b"\xc3\xb3\xff\x00\r\nQ"),
    "vowel_one_mib_without_q": ("vowel_ratio", bytes((i * 7) % 256 for i in range(1 << 20)).replace(b"q", b"x").replace(b"Q", b"x")),
    "wallis_bounds": ("wallis_pi", b"999\n10001\n1000\n"),
    "wallis_upper": ("wallis_pi", b"10000\n"),
    "wallis_long_line": ("wallis_pi", b"x" * 200000 + b"\n1001\n"),
    "wallis_beyond_int": ("wallis_pi", b"2147483648\n-2147483649\n99999999999\n5000\n"),
    "wallis_end_of_input": ("wallis_pi", b"abc\n"),
    "wallis_number_cut_by_end": ("wallis_pi", b"1000"),
    "digit_main": ("digit_count", b"1234\n"),
    "digit_int_max": ("digit_count", b"2147483647\n"),
    "digit_below": ("digit_count", b"999\n+1000\n"),
    "digit_hex_and_crlf": ("digit_count", b"0x10\r\n1000\r\n"),
    "digit_nul_bytes": ("digit_count", b"\x00\x00\n4321\n"),
    "euler_bounds": ("euler_float", b"9\n21\n10\n"),
    "euler_upper": ("euler_float", b"20\n"),
    "euler_letters": ("euler_float", b"tiz\n-15\n15\n"),
    "euler_sum": ("euler_sum", b""),
    "top_bounds_end": ("top_average", b"29\n51\n"),
    "top_two_on_a_line_end": ("top_average", b"7 0x40\n"),
    "top_long_line_end": ("top_average", b"y" * 300000),
    "income_bounds_end": ("income_search", b"999999\n10000001\nabc\n"),
}


class Runner:
    def __init__(self, native_dir, site_dir, pinned_library, pinned_module):
        self.native_dir = native_dir
        self.site_dir = site_dir
        self.pinned_library = pinned_library
        self.pinned_module = pinned_module
        self.node = shutil.which("node") or shutil.which("nodejs")
        self.scratch = tempfile.mkdtemp()

    def command(self, build, program, pinned=False):
        if build == "native":
            return [os.path.join(self.native_dir, program)]
        words = [self.node]
        if pinned:
            words += ["--require", self.pinned_module]
        return words + [os.path.join(self.site_dir, "run.mjs"), program]

    def environment(self, build, pinned):
        env = dict(os.environ)
        if pinned is not None:
            env["KONZOL_PINNED_TIME"] = str(pinned)
            if build == "native":
                env["LD_PRELOAD"] = self.pinned_library
        return env

    def run(self, build, program, data, source="pipe", output="pipe", shell=None, pinned=None):
        """(standard output, standard error, status) of one run: `data` from a pipe or a
        file, standard output a pipe, /dev/full or a terminal that hung up."""
        command = self.command(build, program, pinned is not None)
        if shell is not None:
            command = ["sh", "-c", shell, "sh"] + command
        with contextlib.ExitStack() as opened:
            streams = {"input": data}
            if source == "file":
                path = os.path.join(self.scratch, "input")
                with open(path, "wb") as f:
                    f.write(data)
                streams = {"stdin": opened.enter_context(open(path, "rb"))}
            streams["stdout"] = subprocess.PIPE
            if output == "full":
                streams["stdout"] = opened.enter_context(open("/dev/full", "wb"))
            elif output == "hung-up":
                master, slave = os.openpty()
                os.close(master)
                opened.callback(os.close, slave)
                streams["stdout"] = slave
            done = subprocess.run(command, stderr=subprocess.PIPE, env=self.environment(build, pinned),
                                  timeout=60, **streams)
        return done.stdout if output == "pipe" else b"", done.stderr, done.returncode

    def reader_gone(self, build, program, shown, typed):
        """Stops reading the output once `shown` has come, then types: (b"", standard error, status)."""
        process = subprocess.Popen(self.command(build, program), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        seen = b""
        while not seen.endswith(shown):
            part = os.read(process.stdout.fileno(), 4096)
            if not part:
                break
            seen += part
        process.stdout.close()
        _, err = process.communicate(typed, timeout=60)
        return b"", err, process.returncode


def check_same(runner, failures):
    for name, (program, data) in SAME.items():
        for source in ("pipe", "file"):
            linux = runner.run("native", program, data, source)
            wasm = runner.run("wasm", program, data, source)
            if program in ("income_search", "top_average"):
                linux, wasm = without_draws(program, linux), without_draws(program, wasm)
            if linux != wasm:
                failures.append(f"{name} from a {source}: Linux {shorten(linux)}, wasm {shorten(wasm)}")
    for program in PROGRAMS:
        linux = runner.run("native", program, answer(program), output="full")
        wasm = runner.run("wasm", program, answer(program), output="full")
        if linux != wasm or b"No space left on device" not in wasm[1]:
            failures.append(f"{program} into /dev/full: Linux {shorten(linux)}, wasm {shorten(wasm)}")
    # A directory as standard input reads as one on both.
    for program in ("vowel_ratio", "wallis_pi"):
        linux = runner.run("native", program, b"", shell='exec "$@" < /')
        wasm = runner.run("wasm", program, b"", shell='exec "$@" < /')
        if linux != wasm or b"Is a directory" not in wasm[1]:
            failures.append(f"{program} reading a directory: Linux {shorten(linux)}, wasm {shorten(wasm)}")


def answer(program):
    return {"income_search": b"5000000\n", "top_average": b"40\n", "digit_count": b"1234\n",
            "vowel_ratio": b"alma\nq", "wallis_pi": b"1000\n", "euler_sum": b"", "euler_float": b"15\n"}[program]


def without_draws(program, result):
    """The run with its drawn numbers taken out: they come from each C library's own rand."""
    out, err, status = result
    lines = out.split(b"\n")
    if program == "income_search" and lines and lines[0].startswith(b"A tomb elemei: "):
        lines[0] = b"A tomb elemei: (drawn)"
    if program == "top_average":
        lines = [b"(drawn)" if line.isdigit() or line.startswith(b"Az atlag: ") else line for line in lines]
    return b"\n".join(lines), err, status


def shorten(result):
    out, err, status = result
    show = out if len(out) <= 300 else out[:150] + b"..." + out[-150:]
    return f"(out {show!r}, err {err!r}, status {status})"


def musl_draws(second, count):
    """What wasi-libc's rand (musl's generator) gives after srand(second)."""
    seed = (second - 1) % (1 << 64)
    draws = []
    for _ in range(count):
        seed = (6364136223846793005 * seed + 1) % (1 << 64)
        draws.append(seed >> 33)
    return draws


def check_different(runner, failures):
    def expect(name, condition, linux, wasm):
        if not condition:
            failures.append(f"{name}: Linux {shorten(linux)}, wasm {shorten(wasm)}")

    # The draws come from wasi-libc's rand: another generator than glibc's,
    # with the same range (0 to 2^31-1). At the same pinned second the
    # incomes are musl's, and not glibc's.
    second = 1700000000
    linux = runner.run("native", "income_search", b"5000000\n", pinned=second)
    wasm = runner.run("wasm", "income_search", b"5000000\n", pinned=second)
    drawn = [1000000 + r % 9000001 for r in musl_draws(second, 12)]
    shown = wasm[0].split(b"\n")[0]
    expected = b"A tomb elemei: " + b"".join(b"%d " % income for income in drawn)
    expect("draws_are_wasi_libc_rand", shown == expected and linux[0].split(b"\n")[0] != shown, linux, wasm)

    # node ignores SIGPIPE: a reader that leaves makes the write fail, with
    # its reason, where the Linux build ends quietly by the signal. The
    # reader leaves once the request is shown, before anything is typed.
    linux = runner.reader_gone("native", "vowel_ratio", b"Adj meg karaktereket:\n", b"alma\nq")
    wasm = runner.reader_gone("wasm", "vowel_ratio", b"Adj meg karaktereket:\n", b"alma\nq")
    expect("reader_gone_is_a_failed_write_under_node",
           linux[1:] == (b"", -signal.SIGPIPE)
           and wasm[1:] == (b"vowel_ratio: cannot write standard output: Broken pipe\n", 1), linux, wasm)

    # node opens closed descriptors 0 to 2 on /dev/null before the runner
    # starts: a closed standard output takes every byte, a closed standard
    # input is an empty one.
    linux = runner.run("native", "euler_sum", b"", shell='exec "$@" >&-')
    wasm = runner.run("wasm", "euler_sum", b"", shell='exec "$@" >&-')
    expect("closed_output_is_dev_null_under_node",
           linux[1:] == (b"euler_sum: cannot write standard output: Bad file descriptor\n", 1)
           and wasm[1:] == (b"", 0), linux, wasm)
    linux = runner.run("native", "vowel_ratio", b"", shell='exec "$@" <&-')
    wasm = runner.run("wasm", "vowel_ratio", b"", shell='exec "$@" <&-')
    expect("closed_input_is_dev_null_under_node",
           linux == (b"Adj meg karaktereket:\n", b"vowel_ratio: cannot read standard input: Bad file descriptor\n", 1)
           and wasm == (b"Adj meg karaktereket:\n", b"", 1), linux, wasm)

    # wasi-libc's text for EIO is another than glibc's.
    linux = runner.run("native", "euler_sum", b"", output="hung-up")
    wasm = runner.run("wasm", "euler_sum", b"", output="hung-up")
    expect("eio_text_of_wasi_libc",
           linux[1:] == (b"euler_sum: cannot write standard output: Input/output error\n", 1)
           and wasm[1:] == (b"euler_sum: cannot write standard output: I/O error\n", 1), linux, wasm)

    # node's fs cannot move a descriptor's offset, so what was read ahead of
    # the answer is not given back to a file under the runner.
    rest = '"$@"; printf "|"; cat'
    linux = runner.run("native", "vowel_ratio", b"almaq and the rest", source="file", shell=rest)
    wasm = runner.run("wasm", "vowel_ratio", b"almaq and the rest", source="file", shell=rest)
    expect("nothing_given_back_under_node",
           linux[0].endswith(b"%| and the rest") and wasm[0].endswith(b"%|"), linux, wasm)


def main():
    native_dir, site_dir, pinned_library, pinned_module = sys.argv[1:5]
    missing = [p for p in PROGRAMS if not os.path.exists(os.path.join(native_dir, p))]
    if missing:
        print(f"skipped: no Linux build in {native_dir} to compare with (build the ci preset first)")
        sys.exit(SKIPPED)
    if not os.path.exists(pinned_library):
        print(f"skipped: no {pinned_library} in the Linux build to pin its clock with")
        sys.exit(SKIPPED)
    runner = Runner(native_dir, site_dir, pinned_library, pinned_module)
    if runner.node is None:
        print("skipped: node is not installed (Debian package nodejs)")
        sys.exit(SKIPPED)
    failures = []
    try:
        check_same(runner, failures)
        check_different(runner, failures)
    finally:
        shutil.rmtree(runner.scratch, ignore_errors=True)
    if failures:
        sys.exit("\n".join(failures))
    print(f"the same on {len(SAME) * 2} runs from pipes and files, and as described on each difference")


if __name__ == "__main__":
    main()
