#!/usr/bin/env python3
"""wine_start.py's rule, forced with a stand-in for wine whose first starts
misbehave, through both runners that start programs with a file or a pipe
on standard input (cmake/run_case.cmake, answers_at_once.py):

    wine_start_test.py PROGRAM_DIR CMAKE

PROGRAM_DIR holds this system's vowel_ratio. Only a start under wine (the
stand-in counts as wine where a row says so) that ends at once with
wine's status and nothing written is started again, each time with a line
in the retries' log; the case then passes. Every other start is judged as
it ended.
"""

import os
import subprocess
import sys
import tempfile

from answers_at_once import REQUEST, share

HERE = os.path.dirname(os.path.abspath(__file__))
ROW = "vowel_q_without_line_feed"
TYPED = "abq"
SHOWN = REQUEST + share(1, 3, "33.33")

# The stand-in's first FIRST starts do as HOW says; the others run the program.
STAND_IN = """\
echo >> "$STAND_IN_STARTS"
if [ "$(wc -l < "$STAND_IN_STARTS")" -le "$STAND_IN_FIRST" ]; then
  case $STAND_IN_HOW in
    nothing) exit 1 ;;
    crash) kill -SEGV $$ ;;
    other_status) exit 3 ;;
    says_something) echo 'err:unknown' >&2; exit 1 ;;
    late) sleep 6; exit 1 ;;
  esac
fi
exec "$@"
"""

# name: (how, first starts, counted as wine, passes, starts made, lines noted)
ROWS = {
    "nothing_once": ("nothing", 1, True, True, 2, 1),
    "nothing_twice": ("nothing", 2, True, True, 3, 2),
    "nothing_each_time": ("nothing", 99, True, False, 3, 2),
    "nothing_once_not_wine": ("nothing", 1, False, False, 1, 0),
    "crash_once": ("crash", 1, True, False, 1, 0),
    "other_status_once": ("other_status", 1, True, False, 1, 0),
    "says_something_once": ("says_something", 1, True, False, 1, 0),
    "nothing_after_seconds": ("late", 1, True, False, 1, 0),
}


def through_run_case(program_dir, cmake, emulator, scratch):
    case = os.path.join(scratch, "case")
    with open(case + ".in", "w") as f:
        f.write(TYPED)
    with open(case + ".out", "w") as f:
        f.write(SHOWN)
    return subprocess.run([cmake, f"-DPROGRAM={os.path.join(program_dir, 'vowel_ratio')}",
                           f"-DEMULATOR={';'.join(emulator)}", f"-DCASE={case}", "-DSTATUS=0",
                           "-P", os.path.join(HERE, "..", "cmake", "run_case.cmake")],
                          capture_output=True, timeout=60)


def through_answers_at_once(program_dir, _, emulator, __):
    return subprocess.run([sys.executable, os.path.join(HERE, "answers_at_once.py"), ROW, program_dir] + emulator,
                          capture_output=True, timeout=60)


RUNNERS = {"run_case.cmake": through_run_case, "answers_at_once.py": through_answers_at_once}


def lines_in(path):
    if not os.path.exists(path):
        return 0
    with open(path) as f:
        return len(f.readlines())


def main():
    program_dir, cmake = sys.argv[1:3]
    failures = []
    for runner, run in RUNNERS.items():
        for name, (how, first, as_wine, passes, starts, noted) in ROWS.items():
            with tempfile.TemporaryDirectory() as scratch:
                stand_in = os.path.join(scratch, "stand_in.sh")
                with open(stand_in, "w") as f:
                    f.write(STAND_IN)
                log, started = os.path.join(scratch, "retries.log"), os.path.join(scratch, "starts")
                os.environ.update(STAND_IN_STARTS=started, STAND_IN_FIRST=str(first), STAND_IN_HOW=how,
                                  KONZOL_WINE_RETRIES=log, KONZOL_COUNTS_AS_WINE="1" if as_wine else "0")
                done = run(program_dir, cmake, [sys.executable, os.path.join(HERE, "wine_start.py"), "sh", stand_in],
                           scratch)
                seen = ((done.returncode == 0), lines_in(started), lines_in(log))
                if seen != (passes, starts, noted):
                    failures.append(f"{runner}, {name}: passed {seen[0]} after {seen[1]} starts, {seen[2]} lines "
                                    f"noted; expected {passes}, {starts} and {noted}\n"
                                    f"{done.stdout.decode(errors='replace')}{done.stderr.decode(errors='replace')}")
            print(f"{runner}, {name}: {'passed' if seen[0] else 'failed'} after {seen[1]} starts, {seen[2]} noted")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
