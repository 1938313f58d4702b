#!/usr/bin/env python3
"""The yardstick of the trap study: the README's worked example as a scientist would write it in
NumPy, vectorised over animals, in float64. Same work as

    ostrane-batch trap --algorithm ahead --speed 0.2 --turn-interval 120 --turn-ranges 60 \\
        --soak-hours 6,12,18,24 --trap-radius 1 --trials N --csv trap.csv

with the rings that study chooses: N animals a ring, each started uniformly over its ring, every
leg tested as a segment against the trap, the catch counted at each soak time. Prints a row per
soak time and ring: soak hours, ring, animals caught.

    numpy_trap.py [TRIALS]
"""
import sys

import numpy as np

RINGS = (1, 4, 16, 72, 141, 281, 571, 1101, 2301, 4601, 9101, 18000)
SOAK_HOURS = (6, 12, 18, 24)


def ring_catch(trials, inner, outer, rng):
    speed, turn_interval, turn_range, radius = 0.2, 120, 60, 1.0
    length = speed * turn_interval
    counts = [h * 3600 // turn_interval for h in SOAK_HOURS]
    # The trap from each animal's start: uniform bearing, radius uniform over the ring's area.
    bearing = rng.uniform(0, 2 * np.pi, trials)
    r = np.sqrt(inner * inner + rng.uniform(0, 1, trials) * (outer * outer - inner * inner))
    trap_x = r * np.sin(bearing)
    trap_y = r * np.cos(bearing)
    heading = rng.integers(0, 6283, trials) * 0.001
    x = np.zeros(trials)
    y = np.zeros(trials)
    caught_in = np.full(trials, np.iinfo(np.int64).max)
    for leg in range(1, max(counts) + 1):
        turn = rng.integers(0, turn_range, trials) * (0.01 * np.pi)
        heading = heading + np.where(rng.integers(0, 2, trials) == 1, turn, -turn)
        sine = np.sin(heading)
        cosine = np.cos(heading)
        wx = trap_x - x
        wy = trap_y - y
        along = wx * sine + wy * cosine
        across = wx * cosine - wy * sine
        x += sine * length
        y += cosine * length
        end = (trap_x - x) ** 2 + (trap_y - y) ** 2
        hit = (end <= radius * radius) | (
            (along >= 0) & (along <= length) & (across * across <= radius * radius))
        caught_in = np.where(hit & (caught_in > leg), leg, caught_in)
    return [(h, int(np.count_nonzero(caught_in <= n))) for h, n in zip(SOAK_HOURS, counts)]


def main():
    trials = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    rng = np.random.default_rng(1)
    for inner, outer in zip(RINGS, RINGS[1:]):
        for hours, caught in ring_catch(trials, inner, outer, rng):
            print(f"{hours},{inner},{outer},{caught}")


if __name__ == "__main__":
    main()
