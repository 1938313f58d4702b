#!/usr/bin/env python3
"""ostrane-batch against what a scientist would otherwise write: the NumPy scripts beside this one,
each study run by both as a process of its own, in rounds, the two in random order within a
round, so that whatever else the machine does falls on both alike. Each run is timed whole, from
start to exit: its wall time, and its processor time (user and system, of the process and its
threads). Prints, per study, the minimum and the median of each and how many times faster
ostrane-batch is by both. With --before, a second build's ostrane-batch (the previous version) runs
in the same rounds, and each line gains its figures and how many times faster the first build is.

    numpy_bench.py BUILD [--before BUILD] [--rounds R] [--trials N] [--threads T]
                         [--rules RULE,...] [--steps MODEL,...] [--turns MODEL,...]

With neither --steps nor --turns, the default sweep of each rule (numpy_walk.py, N trials a
cell); otherwise every combination of the steps and turns listed (numpy_models.py). --threads is
ostrane-batch's (default: every core); NumPy's samplers run on one.
"""
import argparse
import os
import pathlib
import random
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
PYTHON = "/usr/bin/python3"  # Debian's, with python3-numpy
TURN_OPTIONS = {
    "uniform": [],
    "vonmises": ["--kappas", "0.5,1,2,4,8"],
    "wrapped-cauchy": ["--rhos", "0.2,0.4,0.6,0.8,0.9"],
    "wrapped-normal": ["--sigmas", "0.3,0.6,0.9,1.2,1.5"],
}


def timed(command, folder):
    """(wall seconds, processor seconds) of the command, run to its end."""
    started = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, cwd=folder)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{' '.join(command)} failed with status {process.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def studies(options):
    """(name, ostrane-batch's words after the program, NumPy command) of each study asked for."""
    common = ["--quiet", "--seed", "1", "--trials", str(options.trials), "--csv", "study.csv"]
    if options.threads:
        common += ["--threads", str(options.threads)]
    for rule in options.rules.split(","):
        if options.steps is None and options.turns is None:
            yield (f"{rule}, default sweep", common + ["--algorithm", rule],
                   [PYTHON, str(HERE / "numpy_walk.py"), str(options.trials), rule])
            continue
        for steps in (options.steps or "fixed").split(","):
            for turns in (options.turns or "uniform").split(","):
                yield (f"{rule}, {steps}, {turns}",
                       common + ["--algorithm", rule, "--steps", steps, "--turns", turns] +
                       TURN_OPTIONS[turns],
                       [PYTHON, str(HERE / "numpy_models.py"), str(options.trials), rule, steps,
                        turns])


def summary(times, label, measure):
    values = [t[measure] for t in times[label]]
    return min(values), statistics.median(values)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--before")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--trials", type=int, default=10000)
    parser.add_argument("--threads", type=int)
    parser.add_argument("--rules", default="ahead")
    parser.add_argument("--steps")
    parser.add_argument("--turns")
    options = parser.parse_args()
    programs = {"ours": pathlib.Path(options.build).resolve() / "batch/ostrane-batch"}
    if options.before:
        programs["before"] = pathlib.Path(options.before).resolve() / "batch/ostrane-batch"
    print("study: ostrane-batch min / median | NumPy min / median | faster by min / median"
          + (" | before min / median | faster than before by min / median" if options.before
             else "") + ", wall seconds, then processor seconds")
    with tempfile.TemporaryDirectory() as folder:
        for name, words, theirs in studies(options):
            commands = {label: [str(program)] + words for label, program in programs.items()}
            commands["theirs"] = theirs
            times = {label: [] for label in commands}
            for _ in range(options.rounds):
                order = list(commands.items())
                random.shuffle(order)
                for label, command in order:
                    times[label].append(timed(command, folder))
            line = [name]
            for measure in (0, 1):
                a = summary(times, "ours", measure)
                b = summary(times, "theirs", measure)
                text = (f"{a[0]:.3f} / {a[1]:.3f} | {b[0]:.3f} / {b[1]:.3f} | "
                        f"{b[0] / a[0]:.1f} / {b[1] / a[1]:.1f}")
                if options.before:
                    c = summary(times, "before", measure)
                    text += (f" | {c[0]:.3f} / {c[1]:.3f} | "
                             f"{c[0] / a[0]:.2f} / {c[1] / a[1]:.2f}")
                line.append(text)
            print(": ".join(line[:2]) + "; cpu " + line[2], flush=True)


if __name__ == "__main__":
    main()
