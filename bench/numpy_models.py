#!/usr/bin/env python3
"""The yardstick of the movement models: a model study as a scientist would write it with NumPy's
own samplers, vectorised over tracks, in float64. Same work as

    ostrane-batch --trials N --algorithm RULE --steps STEPS --turns TURNS --kappas 0.5,1,2,4,8
        (--rhos 0.2,0.4,0.6,0.8,0.9, --sigmas 0.3,0.6,0.9,1.2,1.5; uniform: the turn ranges)

the default sweep's soak hours 12, 14 and 16 by the five values of the turning model, N tracks a
cell, 2 m/s, a turn every 120 s, bias 45 degrees. Step lengths: NumPy's exponential, gamma,
Weibull and lognormal, scaled to the mean step; turning angles: NumPy's von Mises, and the wrapped
Cauchy and wrapped normal as a NumPy user writes them, a Cauchy or normal angle wrapped onto the
circle. Prints each cell's soak hours, turn parameter and DMG.

    numpy_models.py [TRIALS] [random|ahead|directional] [STEPS] [TURNS]

STEPS is fixed, exponential, gamma:SHAPE, weibull:SHAPE or lognormal:SIGMA; TURNS is uniform,
vonmises, wrapped-cauchy or wrapped-normal.
"""
import math
import sys

import numpy as np

# The turning model's cells, as the ostrane-batch command above lists them.
TURN_AXES = {
    "uniform": (0, 10, 20, 30, 40),
    "vonmises": (0.5, 1, 2, 4, 8),
    "wrapped-cauchy": (0.2, 0.4, 0.6, 0.8, 0.9),
    "wrapped-normal": (0.3, 0.6, 0.9, 1.2, 1.5),
}


def step_sampler(steps, mean, rng):
    """A function of n giving n step lengths of mean `mean`."""
    name, _, shape = steps.partition(":")
    k = float(shape) if shape else 0.0
    if name == "fixed":
        return lambda n: mean
    if name == "exponential":
        return lambda n: rng.exponential(mean, n)
    if name == "gamma":
        return lambda n: rng.gamma(k, mean / k, n)
    if name == "weibull":
        scale = mean / math.gamma(1 + 1 / k)
        return lambda n: scale * rng.weibull(k, n)
    if name == "lognormal":
        return lambda n: rng.lognormal(math.log(mean) - k * k / 2, k, n)
    sys.exit(f"unknown steps {steps}")


def wrapped(angles):
    return np.mod(angles + np.pi, 2 * np.pi) - np.pi


def turn_sampler(turns, parameter, rng):
    """A function of n giving n turning angles in radians."""
    if turns == "uniform":
        turn_range = int(parameter)

        def uniform(n):
            if turn_range == 0:
                return 0.0
            r = rng.integers(0, turn_range, n)
            return np.where(rng.integers(0, 2, n) == 1, 1, -1) * r * 0.01 * np.pi

        return uniform
    if turns == "vonmises":
        return lambda n: rng.vonmises(0.0, parameter, n)
    if turns == "wrapped-cauchy":
        # A wrapped Cauchy of mean resultant length rho is a Cauchy of scale -ln rho, wrapped.
        scale = -math.log(parameter)
        return lambda n: wrapped(scale * rng.standard_cauchy(n))
    if turns == "wrapped-normal":
        return lambda n: wrapped(rng.normal(0.0, parameter, n))
    sys.exit(f"unknown turns {turns}")


def study(trials, rule, steps, turns, rng):
    speed, turn_interval, bias = 2.0, 120, np.deg2rad(45)
    length = speed * turn_interval
    step = step_sampler(steps, length, rng)
    for soak_hours in (12, 14, 16):
        legs = soak_hours * 3600 // turn_interval
        for parameter in TURN_AXES[turns]:
            turn = turn_sampler(turns, parameter, rng)
            heading = rng.integers(0, 6283, trials) * 0.001
            x = np.zeros(trials)
            y = np.zeros(trials)
            for _ in range(legs):
                if rule == "random":
                    heading = rng.integers(0, 6283, trials) * 0.001
                elif rule == "ahead":
                    heading = heading + turn(trials)
                else:
                    heading = bias + turn(trials)
                lengths = step(trials)
                x += np.sin(heading) * lengths
                y += np.cos(heading) * lengths
            dmg = np.sqrt(x * x + y * y).mean() / (soak_hours * 3600 * speed)
            print(f"{soak_hours},{parameter},{dmg:.15g}")


if __name__ == "__main__":
    arguments = sys.argv[1:] + [None] * 4
    study(int(arguments[0] or 10000), arguments[1] or "ahead", arguments[2] or "fixed",
          arguments[3] or "uniform", np.random.default_rng(1))
