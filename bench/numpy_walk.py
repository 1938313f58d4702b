#!/usr/bin/env python3
"""The yardstick: the sweep of ostrane-batch as a scientist would write it in NumPy, vectorised
over tracks, in float64. Same work as `ostrane-batch --trials N --algorithm RULE`: soak hours 12,
14 and 16 by turn ranges 0 to 40, N tracks a cell, 2 m/s, a turn every 120 s, bias 45 degrees.

    numpy_walk.py [TRIALS] [random|ahead|directional]
"""
import sys

import numpy as np


def sweep(trials, rule, rng):
    speed, turn_interval, bias = 2.0, 120, np.deg2rad(45)
    for soak_hours in (12, 14, 16):
        legs = soak_hours * 3600 // turn_interval
        length = turn_interval * speed
        for turn_range in (0, 10, 20, 30, 40):
            heading = rng.integers(0, 6283, trials) * 0.001
            x = np.zeros(trials)
            y = np.zeros(trials)
            for _ in range(legs):
                if rule == "random":
                    heading = rng.integers(0, 6283, trials) * 0.001
                else:
                    r = rng.integers(0, max(turn_range, 1), trials) if turn_range else 0
                    turn = np.where(rng.integers(0, 2, trials) == 1, 1, -1) * r * 0.01 * np.pi
                    heading = (heading if rule == "ahead" else bias) + turn
                x += np.sin(heading) * length
                y += np.cos(heading) * length
            dmg = np.sqrt(x * x + y * y).mean() / (soak_hours * 3600 * speed)
            print(f"{soak_hours},{turn_range},{dmg:.15g}")


if __name__ == "__main__":
    trials = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    rule = sys.argv[2] if len(sys.argv) > 2 else "ahead"
    sweep(trials, rule, np.random.default_rng(1))
