#!/usr/bin/env python3
"""A study of 10^4 trials a cell (the default sweep, 63 million legs, on every core) by
ostrane-batch writing its CSV, and by the R and Python packages' study(), in rounds in random
order, each run a process of its own. ostrane-batch is timed whole, from start to exit; the
packages from the call to the table, after the package is loaded, as in a session. Prints the
minimum and the median of each, and what each package adds to ostrane-batch by both.

    bindings_bench.py BUILD [ROUNDS]

BUILD is a build folder after scripts/check-bindings.sh: its ostrane-batch, its Python venv
(python-venv/) and the R package it checked (r-check/ostrane.Rcheck/).
"""
import pathlib
import random
import statistics
import subprocess
import sys
import tempfile
import time

TRIALS = 10000


def batch(build, seed, folder):
    started = time.perf_counter()
    subprocess.run([str(build / "batch/ostrane-batch"), "--trials", str(TRIALS), "--seed",
                    str(seed), "--csv", str(folder / "study.csv"), "--quiet"],
                   check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - started


def r(build, seed, folder):
    script = (f".libPaths('{build / 'r-check/ostrane.Rcheck'}'); library(ostrane);"
              f"started <- Sys.time(); invisible(study(trials = {TRIALS}, seed = {seed}));"
              "cat(format(as.numeric(Sys.time()) - as.numeric(started), digits = 9))")
    return float(subprocess.run(["Rscript", "-e", script], check=True, capture_output=True,
                                text=True).stdout)


def python(build, seed, folder):
    script = ("import time, ostrane; started = time.perf_counter();"
              f"ostrane.study(trials={TRIALS}, seed={seed}); print(time.perf_counter() - started)")
    return float(subprocess.run([str(build / "python-venv/bin/python"), "-c", script],
                                check=True, capture_output=True, text=True, cwd=folder).stdout)


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    runs = {"ostrane-batch": batch, "R study()": r, "Python study()": python}
    times = {name: [] for name in runs}
    with tempfile.TemporaryDirectory() as folder:
        for seed in range(rounds):
            order = list(runs)
            random.shuffle(order)
            for name in order:
                times[name].append(runs[name](build, seed, pathlib.Path(folder)))
    base = times["ostrane-batch"]
    for name, seconds in times.items():
        line = f"{name:15} min {min(seconds):.3f} s  median {statistics.median(seconds):.3f} s"
        if seconds is not base:
            line += (f"  ({100 * (min(seconds) / min(base) - 1):+.1f}% by the minima, "
                     f"{100 * (statistics.median(seconds) / statistics.median(base) - 1):+.1f}% "
                     "by the medians)")
        print(line)


if __name__ == "__main__":
    main()
