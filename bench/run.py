#!/usr/bin/env python3
"""Benchmark of the seven programs against the floor of this machine.

    bench/run.py                   build the release configuration and a distribution's
                                   (-O2 -g, no build type), measure both, print the tables
    bench/run.py --baseline REV    also measure the programs as built from git revision REV
    bench/run.py --smoke --build-dir DIR
                                   a tiny run of every measurement on an existing build,
                                   so that the benchmark cannot rot (ctest runs this)

Instructions are counted by callgrind, the same on every run whatever else
the machine does; peak memory by GNU time: those are the figures that hold. Times are noisy on a
shared machine, so they are compared as ratios within one run: each large
run streams its input through a pipe (bench_stream writes it, never held)
into the program, into the floor (a bare 64 KiB read loop) and into
wc -c, alternating, and each figure is the median of the runs. CPU time is
user + system of both the writer and the reader.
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

# The two large inputs: what bench_stream writes, the program that reads
# it, the answer it must still give, and the most instructions a byte may
# cost it.
LARGE_INPUTS = [
    ("vowel count", "random bytes", lambda size: ["random", str(size)], "vowel_ratio",
     lambda size: rb"Adj meg karaktereket:\nA maganhangz\xc3\xb3k aranya \(\d+/%d\): \d+\.\d\d %%" % size, 1.6),
    ("line drop", "one line of letters", lambda size: ["letters", str(size), "\n40\n"], "top_average",
     lambda size: rb"Adjon be egy szamot 30 es 50 kozott: Hibas\nAdjon be egy szamot 30 es 50 kozott: "
                  rb"(\n\d+){10}\nAz atlag: \d+\.\d{6}", 0.2),
]

# The builds measured: how a user builds (the release preset) and how a
# distribution builds its packages.
BUILDS = [
    ("release", ["-DCMAKE_BUILD_TYPE=Release"], {}),
    ("-O2 -g", ["-DCMAKE_BUILD_TYPE=None"], {"CXXFLAGS": "-O2 -g"}),
]


def build(source, directory, options, environment):
    """Configures and builds the programs and the benchmark helpers of `source` into `directory`."""
    env = dict(os.environ, **environment)
    subprocess.run(["cmake", "-S", source, "-B", directory, "-DKONZOL_DEVELOPER_MODE=ON",
                    "-DBUILD_TESTING=OFF", *options], check=True, stdout=subprocess.DEVNULL, env=env)
    subprocess.run(["cmake", "--build", directory, "-j", str(os.cpu_count() or 2)],
                   check=True, stdout=subprocess.DEVNULL, env=env)


def timed(command, report):
    """`command` under GNU time, which writes the peak memory of the program alone to `report`."""
    return ["/usr/bin/time", "-f", "%M", "-o", report] + command


def peak_of(report):
    with open(report) as written:
        return int(written.read().split()[-1])


def piped(stream, writer_args, command):
    """Runs `writer | command` once: (wall seconds, CPU seconds of both, reader's peak KiB, output)."""
    with tempfile.TemporaryDirectory() as scratch:
        report = os.path.join(scratch, "peak")
        start = time.perf_counter()
        writer = subprocess.Popen([stream] + writer_args, stdout=subprocess.PIPE)
        reader = subprocess.Popen(timed(command, report), stdin=writer.stdout, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        writer.stdout.close()
        output = reader.stdout.read()
        # The usage of a reaped process includes what it reaped: time's includes the program's.
        _, _, reader_usage = os.wait4(reader.pid, 0)
        _, _, writer_usage = os.wait4(writer.pid, 0)
        reader.returncode = writer.returncode = 0
        wall = time.perf_counter() - start
        peak = peak_of(report)
    cpu = sum(u.ru_utime + u.ru_stime for u in (reader_usage, writer_usage))
    return wall, cpu, peak, output


def single(command, data):
    """Runs `command` with `data` on standard input: (wall seconds, peak KiB)."""
    with tempfile.TemporaryDirectory() as scratch:
        report = os.path.join(scratch, "peak")
        start = time.perf_counter()
        subprocess.run(timed(command, report), input=data, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        return wall, peak_of(report)


def instructions(command, data=None, stdin=None):
    """Instructions executed, counted by callgrind; None where it cannot run the program
    (valgrind 3.19 cannot read clang 14's debugging information, for one)."""
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                          input=data, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    found = re.search(rb"Collected\s*:\s*(\d+)", done.stderr)
    return int(found.group(1)) if found else None


def met(value, target):
    return "met" if value is not None and value <= target else "missed"


def commit():
    """The commit of the tree measured, marked when the tree has changes of its own.

    A source package or a copy of the tree has no history, and its machine
    may have no git: then the figures are for an unknown commit."""
    try:
        done = subprocess.run(["git", "-C", ROOT, "describe", "--always", "--dirty"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    except OSError:
        return "unknown (no git)"
    return done.stdout.strip() or "unknown (no git history)"


def figure(value, form):
    return "n/a" if value is None else format(value, form)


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


def per_byte(builds, stream, size):
    """Instructions per input byte of each large input in each build: {(build, input): figure}."""
    figures = {}
    with tempfile.TemporaryDirectory() as scratch:
        for what, _, writer_args, program, _, _ in LARGE_INPUTS:
            path = os.path.join(scratch, program)
            with open(path, "wb") as data:
                subprocess.run([stream] + writer_args(size), stdout=data, check=True)
            for label, directory in builds:
                with open(path, "rb") as data:
                    counted = instructions([os.path.join(directory, program)], stdin=data)
                figures[(label, what)] = None if counted is None else counted / size
    return figures


def large_runs(candidates, floor, stream, size, repeats):
    """Medians of alternating runs of every reader on each large input.

    `candidates` maps a row name to (input, command); the floor and wc -c
    run on every input. Returns {input: [(name, wall, cpu, peak)]}."""
    rows = {}
    for what, kind, writer_args, program, answer, _ in LARGE_INPUTS:
        readers = [("floor (read loop)", [floor]), ("wc -c", ["wc", "-c"])]
        readers += [(name, command) for name, (of, command) in candidates.items() if of == what]
        runs = {name: [] for name, _ in readers}
        for _ in range(repeats):
            for name, command in readers:
                wall, cpu, peak, out = piped(stream, writer_args(size), command)
                if command[0] != floor and command[0] != "wc" and not re.fullmatch(answer(size), out):
                    sys.exit(f"{name} gave an unexpected answer: {out[:200]!r}")
                runs[name].append((wall, cpu, peak))
        rows[what] = [(name, statistics.median(r[0] for r in runs[name]),
                       statistics.median(r[1] for r in runs[name]), max(r[2] for r in runs[name]))
                      for name, _ in readers]
    return rows


def normal_runs(directory, repeats, with_times):
    """(name, wall ms or None, instructions, peak KiB, libstdc++ loaded, run before main) per program."""
    programs = [("(empty program)", os.path.join(directory, "bench", "bench_empty"), b"")]
    programs += [(name, os.path.join(directory, name), data) for name, data in NORMAL_RUNS]
    rows = []
    for name, path, data in programs:
        runs = [single([path], data) for _ in range(repeats if with_times else 1)]
        wall = statistics.median(run[0] for run in runs) * 1000 if with_times else None
        peak = max(run[1] for run in runs)
        rows.append((name, wall, instructions([path], data), peak, loads_cxx_runtime(path), startup_functions(path)))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--smoke", action="store_true", help="tiny inputs, one run each")
    parser.add_argument("--build-dir", help="use this build instead of building the two configurations")
    parser.add_argument("--baseline", metavar="REV", help="also measure the programs as built from this git revision")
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

    if args.build_dir:
        builds = [("this build", args.build_dir)]
    else:
        builds = [(label, os.path.join(ROOT, "build", "bench-" + re.sub(r"[^a-z0-9]+", "", label.lower())))
                  for label, _, _ in BUILDS]
        for (label, directory), (_, options, environment) in zip(builds, BUILDS):
            build(ROOT, directory, options, environment)
    first = builds[0][1]
    stream = os.path.join(first, "bench", "bench_stream")
    floor = os.path.join(first, "bench", "bench_floor")
    size, count_size = (MIB, MIB) if args.smoke else (256 * MIB, 16 * MIB)
    repeats = 1 if args.smoke else 11

    measured = list(builds)
    scratch = tempfile.mkdtemp()
    try:
        if args.baseline:
            tree = os.path.join(scratch, "tree")
            subprocess.run(["git", "-C", ROOT, "worktree", "add", "--detach", tree, args.baseline],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            old = os.path.join(scratch, "build")
            build(tree, old, BUILDS[0][1], BUILDS[0][2])
            measured.append((args.baseline, old))

        counts = per_byte(measured, stream, count_size)
        candidates = {}
        for what, _, _, program, _, _ in LARGE_INPUTS:
            for label, directory in measured:
                candidates[f"{program}, {label}"] = (what, [os.path.join(directory, program)])
        large = large_runs(candidates, floor, stream, size, repeats)
        normal = {label: normal_runs(directory, max(repeats, 5), label == measured[0][0])
                  for label, directory in measured}
    finally:
        if args.baseline:
            subprocess.run(["git", "-C", ROOT, "worktree", "remove", "--force", os.path.join(scratch, "tree")],
                           check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(scratch, ignore_errors=True)

    print(f"- Date: {time.strftime('%Y-%m-%d')}")
    print(f"- Commit measured: {commit()}")
    print(f"- Machine: {machine()}")
    print(f"- Instructions per byte: callgrind, {count_size // MIB} MiB; large runs: {size // MIB} MiB "
          f"through a pipe, medians of {repeats} alternating runs")
    print()
    print("| instructions per input byte | " + " | ".join(label for label, _ in measured) + " | target |")
    print("|---|" + "---:|" * (len(measured) + 1))
    verdicts = []
    for what, _, _, program, _, target in LARGE_INPUTS:
        figures = [counts[(label, what)] for label, _ in measured]
        print(f"| {program}: {what} | " + " | ".join(figure(f, ".3f") for f in figures) + f" | ≤ {target} |")
        for (label, _), counted in zip(builds, figures):
            verdicts.append(f"{program} {what}, {label}: {figure(counted, '.3f')} instructions per byte "
                            f"(target ≤ {target}): " + met(counted, target))

    for what, kind, _, program, _, _ in LARGE_INPUTS:
        rows = large[what]
        floor_wall, floor_cpu = rows[0][1], rows[0][2]
        wc_peak = rows[1][3]
        print()
        print(f"| {kind} | wall (s) | × floor | CPU (s) | × floor | peak memory (KiB) | × wc -c |")
        print("|---|---:|---:|---:|---:|---:|---:|")
        for name, wall, cpu, peak in rows:
            print(f"| {name} | {wall:.3f} | {wall / floor_wall:.2f} | {cpu:.3f} | {cpu / floor_cpu:.2f} | "
                  f"{peak} | {peak / wc_peak:.2f} |")
        for name, wall, cpu, peak in rows[2:]:
            if args.baseline and name.endswith(args.baseline):
                continue
            wall_ratio, peak_ratio = wall / floor_wall, peak / wc_peak
            verdicts.append(f"{name} on {kind}: wall {wall_ratio:.3f} × the floor (target ≤ 1.05): "
                            f"{met(wall_ratio, 1.05)}; peak memory {peak_ratio:.3f} × wc -c (target ≤ 1.00): "
                            f"{met(peak_ratio, 1.00)}")
            if args.baseline:
                old = next(r for r in rows if r[0] == f"{program}, {args.baseline}")
                verdicts.append(f"{name} on {kind}: wall {wall / old[1]:.2f} × {args.baseline}, "
                                f"CPU {cpu / old[2]:.2f} ×")

    print()
    print("| normal run | wall (ms) | instructions | peak memory (KiB) | libstdc++ loaded | run before main |"
          + "".join(f" instructions, {label} |" for label, _ in measured[1:]))
    print("|---|---:|---:|---:|---|---:|" + "---:|" * (len(measured) - 1))
    for index, (name, wall, counted, peak, cxx, before) in enumerate(normal[measured[0][0]]):
        others = "".join(f" {figure(normal[label][index][2], ',')} |" for label, _ in measured[1:])
        print(f"| {name} | {wall:.2f} | {figure(counted, ',')} | {peak} | {'yes' if cxx else 'no'} | {before} |{others}")

    if not args.smoke:
        print()
        for line in verdicts:
            print(f"- {line}")


if __name__ == "__main__":
    main()
