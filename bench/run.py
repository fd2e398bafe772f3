#!/usr/bin/env python3
"""Benchmark of the seven programs against the floor of this machine.

    bench/run.py                   build the release configuration (and the same with the
                                   portable input path), measure, print the table
    bench/run.py --baseline REV    also measure the two large runs as built from git revision REV
    bench/run.py --smoke --build-dir DIR
                                   a tiny run of every measurement on an existing build,
                                   so that the benchmark cannot rot (ctest runs this)

Inputs are streamed by bench_stream through a pipe, never held. Each wall
time is the median of five runs after a warm-up. Peak memory comes from GNU
time, instructions from callgrind (perf counters where the machine has them).
"""

import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1 << 20
SKIPPED = 77

# Each program's ordinary run: what a user types.
NORMAL_RUNS = [
    ("income_search", b"5000000\n"),
    ("top_average", b"40\n"),
    ("digit_count", b"1234\n"),
    ("vowel_ratio", b"alma\nq\n"),
    ("wallis_pi", b"10000\n"),
    ("euler_sum", b""),
    ("euler_float", b"20\n"),
]


def build_release(source, build, options=()):
    """Configures and builds the release configuration of `source` into `build`."""
    subprocess.run(["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DKONZOL_DEVELOPER_MODE=ON", "-DBUILD_TESTING=OFF", *options],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2)],
                   check=True, stdout=subprocess.DEVNULL)


def timed_pipeline(stream_args, command, build):
    """Runs `bench_stream ARGS | command` once; returns (wall seconds, peak KiB, output)."""
    with tempfile.NamedTemporaryFile("r") as memory:
        start = time.perf_counter()
        source = subprocess.Popen([os.path.join(build, "bench", "bench_stream")] + stream_args,
                                  stdout=subprocess.PIPE)
        sink = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", memory.name] + command,
                                stdin=source.stdout, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        source.stdout.close()
        output = sink.communicate()[0]
        source.wait()
        wall = time.perf_counter() - start
        peak = int(memory.read().split()[-1])
    return wall, peak, output


def timed_run(command, data):
    """Runs `command` with `data` on standard input; returns (wall seconds, peak KiB)."""
    with tempfile.NamedTemporaryFile("r") as memory:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", memory.name] + command, input=data,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        peak = int(memory.read().split()[-1])
    return wall, peak


def medians(measure, repeats, warmups):
    for _ in range(warmups):
        measure()
    runs = [measure() for _ in range(repeats)]
    return statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs)


def instructions(command, data):
    """Instructions executed, or None where no counter is to be had."""
    if shutil.which("valgrind"):
        done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                              input=data, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        found = re.search(rb"Collected\s*:\s*(\d+)", done.stderr)
        if found:
            return int(found.group(1))
    return None


def loads_cxx_runtime(program):
    done = subprocess.run(["ldd", program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return b"libstdc++" in done.stdout


def startup_functions(program):
    """Entries of .init_array: what runs before main (the C runtime's own one included)."""
    done = subprocess.run(["readelf", "-W", "-S", program], stdout=subprocess.PIPE, text=True)
    for line in done.stdout.splitlines():
        if " .init_array " in line:
            size = line.split(".init_array")[1].split()[3]
            return int(size, 16) // 8
    return 0


def machine():
    cpu = platform.processor() or "unknown processor"
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{cpu}, {os.cpu_count()} cores, Linux {platform.release()}"


# The two large inputs: what bench_stream writes, the program that reads it
# and the answer it must still give.
LARGE_INPUTS = [
    ("random bytes", lambda size: ["random", str(size)], "vowel_ratio",
     lambda size: rb"Adj meg karaktereket:\nA maganhangz\xc3\xb3k aranya \(\d+/%d\): \d+\.\d\d %%" % size),
    ("one line of letters", lambda size: ["letters", str(size), "\n40\n"], "top_average",
     lambda size: rb"Adjon be egy szamot 30 es 50 kozott: Hibas\nAdjon be egy szamot 30 es 50 kozott: (\n\d+){10}\nAz atlag: \d+\.\d{6}"),
]


def large_runs(build, label, size, repeats, warmups, include_wc):
    """Rows for the two large inputs: (name, wall, peak). Every run of a program is checked."""
    rows = []
    for kind, stream, program, answer in LARGE_INPUTS:
        def measure_program():
            wall, peak, out = timed_pipeline(stream(size), [os.path.join(build, program)], build)
            if not re.fullmatch(answer(size), out):
                sys.exit(f"{program} gave an unexpected answer: {out[:200]!r}")
            return wall, peak
        if include_wc:
            rows.append((f"wc -c, {kind}",
                         *medians(lambda: timed_pipeline(stream(size), ["wc", "-c"], build), repeats, warmups)))
        rows.append((f"{program}{label}, {kind}", *medians(measure_program, repeats, warmups)))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--smoke", action="store_true", help="tiny inputs, one run each")
    parser.add_argument("--build-dir", help="use this build instead of building the release configuration")
    parser.add_argument("--baseline", metavar="REV", help="also measure the large runs of this git revision")
    args = parser.parse_args()
    missing = []
    if not os.access("/usr/bin/time", os.X_OK):
        missing.append("GNU time at /usr/bin/time (Debian package time)")
    if not shutil.which("valgrind"):
        missing.append("valgrind (Debian package valgrind)")
    if missing:
        print("the benchmark needs " + " and ".join(missing), file=sys.stderr)
        # ctest counts this status as a skip.
        sys.exit(SKIPPED if args.smoke else 1)

    build = args.build_dir or os.path.join(ROOT, "build", "bench")
    # The same programs reading through the standard C library alone.
    portable = os.path.join(build, "portable") if args.build_dir else os.path.join(ROOT, "build", "bench-portable")
    if not args.build_dir:
        build_release(ROOT, build)
    build_release(ROOT, portable, ["-DKONZOL_PORTABLE_INPUT=ON"])
    size = MIB if args.smoke else 256 * MIB
    repeats, warmups = (1, 0) if args.smoke else (5, 1)

    rows = large_runs(build, "", size, repeats, warmups, include_wc=True)
    rows += large_runs(portable, " (portable)", size, repeats, warmups, include_wc=False)
    if args.baseline:
        with tempfile.TemporaryDirectory() as scratch:
            tree = os.path.join(scratch, "tree")
            subprocess.run(["git", "-C", ROOT, "worktree", "add", "--detach", tree, args.baseline],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                old = os.path.join(scratch, "build")
                build_release(tree, old)
                # The baseline may predate bench_stream; the current one streams for it.
                os.makedirs(os.path.join(old, "bench"), exist_ok=True)
                shutil.copy(os.path.join(build, "bench", "bench_stream"), os.path.join(old, "bench"))
                rows += large_runs(old, f" ({args.baseline})", size, repeats, warmups, include_wc=False)
            finally:
                subprocess.run(["git", "-C", ROOT, "worktree", "remove", "--force", tree], check=False)

    print(f"- Machine: {machine()}")
    print(f"- Input of the large runs: {size // MIB} MiB through a pipe; medians of {repeats} runs"
          + (f" after {warmups} warm-up" if warmups else ""))
    print()
    print("| large run | wall (s) | × wc -c | peak memory (KiB) | × wc -c |")
    print("|---|---:|---:|---:|---:|")
    reference = {}
    for name, wall, peak in rows:
        kind = name.split(", ", 1)[1]
        if name.startswith("wc -c"):
            reference[kind] = (wall, peak)
        base_wall, base_peak = reference[kind]
        print(f"| {name} | {wall:.3f} | {wall / base_wall:.2f} | {peak} | {peak / base_peak:.2f} |")

    print()
    print("| normal run | wall (ms) | instructions | peak memory (KiB) | libstdc++ loaded | run before main |")
    print("|---|---:|---:|---:|---|---:|")
    programs = [("(empty program)", os.path.join(build, "bench", "bench_empty"), b"")]
    programs += [(name, os.path.join(build, name), data) for name, data in NORMAL_RUNS]
    for name, path, data in programs:
        wall, peak = medians(lambda: timed_run([path], data), repeats if not args.smoke else 1, warmups)
        counted = instructions([path], data)
        counted_text = f"{counted:,}" if counted is not None else "n/a"
        print(f"| {name} | {wall * 1000:.2f} | {counted_text} | {peak} | "
              f"{'yes' if loads_cxx_runtime(path) else 'no'} | {startup_functions(path)} |")

    print()
    verdicts = []
    for label, target in (("", 1.5), (" (portable)", 2.0)):
        for kind, program in (("random bytes", "vowel_ratio"), ("one line of letters", "top_average")):
            row = next(r for r in rows if r[0] == f"{program}{label}, {kind}")
            wall_ratio = row[1] / reference[kind][0]
            peak_ratio = row[2] / reference[kind][1]
            verdicts.append(f"- {program}{label} on {kind}: wall {wall_ratio:.2f} × wc -c (target {target}), "
                            f"peak memory {peak_ratio:.2f} × (target 1.25)")
    for line in verdicts:
        print(line)


if __name__ == "__main__":
    main()
