"""Ostrane: exact, fast random-walk studies of animal movement, in Python.

The study engine of ``ostrane-batch`` as five functions:

- ``study(...)``: a whole parameter study, as a pandas ``DataFrame`` with the columns of
  ``ostrane-batch --csv``; with a seed, the same numbers. It prints its cells, trials, seed and
  distance from theory first, ``.summary()`` gives them, and ``.plot()`` draws its chart.
- ``trap_study(...)``: the catch of a baited trap, as ``ostrane-batch trap --csv`` gives it: each
  ring's catch probability and the effective trapping area by cell and soak time.
- ``tracks(...)``: the tracks of each cell as a tidy table: time, position, step, heading, turn.
- ``endpoints(...)``: one row per track: where it ended, how far from its start, the path swum.
- ``theory(...)``: the exact root-mean-square net displacement of each cell.

Arguments are named after ``ostrane-batch``'s options, with underscores. Numbers are ints, floats,
NumPy scalars or 0-d arrays, or sequences and 1-d arrays of them; names are str, never split on
commas. A wrong type raises ``TypeError``, a wrong value ``ValueError``, each naming the argument,
before anything is swum. An argument left as ``None`` takes the command line's default.

Behavioural states, walks that switch between states as a hidden Markov model fits them, are
``states=`` (a states file's path, or a dict or list of states with their steps and turns),
``transitions=`` (the transition matrix) and ``initial=``, in place of the speed, step and turning
models; see ``study()``.

Seeds: ``seed=`` reproduces a study exactly, whatever the threads; ``rng=``, a
``numpy.random.Generator``, draws the seed from it, so ``rng=numpy.random.default_rng(1)``
reproduces too; with neither, a fresh seed is drawn. Either way the seed is in the table, as int64.
The module's tutorial is its README.
"""

import sys

from . import _arguments, _engine, _tables
from ._tables import Study, StudySummary

__all__ = ["study", "trap_study", "tracks", "endpoints", "theory", "Study", "StudySummary"]
__version__ = _engine.__version__


def study(algorithm=None, speed=None, turn_interval=None, bias=None, soak_hours=None,
          turn_ranges=None, steps=None, turns=None, kappas=None, rhos=None, sigmas=None,
          trials=None, seed=None, threads=None, progress=False, rng=None, states=None,
          transitions=None, initial=None):
    """Run a parameter study: every combination of the algorithms, speeds, turn intervals, biases
    and step models (the parameter sets), each swept over soak hours by turn ranges, or by the
    turning model's parameters (the cells).

    Parameters (``None`` takes the default of ``ostrane-batch``):
        algorithm: "random", "ahead" or "directional", or a sequence of them (default "ahead").
        speed: swimming speeds in metres per second, 0.01 or more (default 2.0).
        turn_interval: seconds between turns, whole, 2 to 28800 (default 120).
        bias: bias directions in whole degrees, at most 359, for the directional rule (default 45).
        soak_hours: soak times in hours, each more than 0.01 (default [12, 14, 16]).
        turn_ranges: turn ranges in percent of a half turn, whole, 0 to 100
            (default [0, 10, 20, 30, 40]).
        steps: step-length models, each one more factor of the sets: "fixed" (default),
            "exponential", "gamma:SHAPE", "weibull:SHAPE" or "lognormal:SIGMA".
        turns: the turning model, one str: "uniform" (default; the turn ranges), "vonmises",
            "wrapped-cauchy" or "wrapped-normal", whose parameters below replace the turn ranges.
        kappas, rhos, sigmas: the von Mises, wrapped Cauchy or wrapped normal parameters.
        trials: tracks per cell, one whole number, 2 to 2**53 - 1 (default 100).
        seed: makes the study reproducible, 0 to 2**53 - 1, whatever the threads.
        rng: a numpy.random.Generator to draw the seed from, in place of seed; with neither, a
            fresh seed is drawn. The seed is in the table's seed column.
        threads: threads to swim on (default: every core).
        progress: True to show a progress line on standard error for a study longer than half a
            second: redrawn in place on a terminal, a plain line every ten seconds elsewhere.
        states: behavioural states, walks that switch between states as a hidden Markov model
            fits them, in place of speed, steps, turns, turn_ranges and the turning model's
            parameters (each state has its own) and with the ahead or directional rule: a states
            file's path (str or os.PathLike, read as ``ostrane-batch --states`` reads it), or the
            states as values, a dict of states by name or a list of states, each a dict::

                {"steps": {"model": "gamma", "mean": 25.3, "sd": 22.1},
                 "turns": {"model": "vonmises", "kappa": 0.52}}

            (in a list, with an optional ``"name"``). Steps in metres per leg: fixed by mean;
            exponential by mean or rate; gamma by mean and shape, mean and sd, or shape and
            scale; weibull by mean and shape, or shape and scale; lognormal by mean and sigma, or
            location and scale (of the log). Turns: uniform by range, vonmises by kappa,
            wrapped-cauchy by rho, wrapped-normal by sigma.
        transitions: with states as values, the transition probability matrix: row i the
            probabilities that a leg in state i is followed by one in each state; a 2-d array,
            a DataFrame or a list of rows, each summing to 1 (within 0.000001).
        initial: with states as values, the first leg's state distribution (default: the
            chain's stationary distribution).

    Returns a ``Study``, a pandas DataFrame, one row per cell, with the columns of
    ``ostrane-batch --csv``: with the same seed its values are those of the CSV as
    ``pandas.read_csv(path, float_precision="round_trip")`` reads it. ``trials`` and ``seed`` are
    int64; ``turn_range`` is Int64, <NA> under a continuous turning model; ``step_shape`` is NaN
    where the model has no shape. With states, the models are "states", speed, turn_range and
    the models' parameters empty, and columns follow: ``states_file`` (the path given, "" for
    values), ``states_cksum`` (its POSIX cksum; <NA> for values) and ``state_1_share`` onwards,
    each state's expected share of the cell's legs.

    The study swims with the GIL released; Ctrl-C stops it within a moment and raises
    KeyboardInterrupt.

    >>> import ostrane
    >>> table = ostrane.study(speed=[0.5, 1], trials=1000, seed=42)
    >>> len(table), list(table.columns[:4])
    (30, ['algorithm', 'speed', 'turn_interval', 'bias'])
    >>> float(table.dmg_rms_theory[0])
    1.0
    """
    given = _arguments.movement(algorithm, speed, turn_interval, bias, soak_hours, turn_ranges,
                                steps, turns, kappas, rhos, sigmas)
    given.update(_arguments.scalars(trials=_arguments.one_whole(trials, "trials"),
                                    seed=_arguments.seed_of(seed, rng),
                                    threads=_arguments.one_whole(threads, "threads")))
    given_states, values = _arguments.states_of(states, transitions, initial)
    given.update(given_states)
    progress = _arguments.flag(progress, "progress")
    table = _tables.frame(_engine.study(given, values, progress, sys.stderr), Study)
    del table.attrs["seed"]
    return table


def trap_study(algorithm=None, speed=None, turn_interval=None, bias=None, soak_hours=None,
               turn_ranges=None, steps=None, turns=None, kappas=None, rhos=None, sigmas=None,
               trap_radius=None, attraction_radius=None, start_distances=None, density=None,
               trials=None, seed=None, threads=None, progress=False, rng=None, states=None,
               transitions=None, initial=None):
    """Run a trap study: of the animals around a baited trap, how many reach it by each soak time,
    and from how far. Rings about the trap hold ``trials`` animals each, starting uniformly over the
    ring's area; each swims the cell's walk, and is caught where its track passes within the trap
    radius, anywhere along a leg. The soak times are the times at which the catch is counted, along
    the same tracks.

    Parameters: those of ``study()`` (the walks, their parameter sets and cells, behavioural
    states among them; ``trials`` is the animals of each ring), and (``None`` takes the default of ``ostrane-batch trap``):
        trap_radius: trap radii in metres, each one more factor of the sets (default 1).
        attraction_radius: within it an animal heads for the trap, by the directional rule about
            its bearing to the trap; a factor of the sets (default 0, none).
        start_distances: the edges of the rings, metres from the trap's centre, rising from at
            least the largest trap radius (default: each cell's own, out to where its animals
            cannot reach the trap).
        density: animals a hectare, one number: adds the column ``catch``, the expected catch at
            that density.

    Returns a pandas DataFrame, one row per cell, soak time and ring, with the columns of
    ``ostrane-batch trap --csv``: with the same seed, its values. ``p_catch`` is the ring's catch
    probability; ``area`` the effective trapping area (square metres, the expected catch per
    animal a square metre), repeated on each ring's row of its cell and soak time;
    ``p_catch_theory`` and ``area_theory`` the exact theory of straight tracks, and
    ``area_diffusion`` the diffusion limit, NaN where there is none.

    >>> import ostrane
    >>> catch = ostrane.trap_study(speed=0.2, soak_hours=[6, 24], turn_ranges=0, trials=2000,
    ...                            seed=1)
    >>> catch.groupby("soak_hours").area_theory.first().round(1).tolist()  # 2 a L
    [8640.0, 34560.0]
    """
    given = _arguments.movement(algorithm, speed, turn_interval, bias, soak_hours, turn_ranges,
                                steps, turns, kappas, rhos, sigmas)
    given.update(_arguments.trap(trap_radius, attraction_radius, start_distances, density))
    given.update(_arguments.scalars(trials=_arguments.one_whole(trials, "trials"),
                                    seed=_arguments.seed_of(seed, rng),
                                    threads=_arguments.one_whole(threads, "threads")))
    given_states, values = _arguments.states_of(states, transitions, initial)
    given.update(given_states)
    progress = _arguments.flag(progress, "progress")
    table = _tables.frame(_engine.trap_study(given, values, progress, sys.stderr))
    del table.attrs["seed"]
    return table


def _tracks_given(n, what, arguments, seed, rng, states):
    given = _arguments.movement(*arguments)
    given.update(_arguments.scalars(seed=_arguments.seed_of(seed, rng)))
    given_states, values = _arguments.states_of(*states)
    given.update(given_states)
    count = _arguments.one_whole(n, "n")
    if count is None:
        raise TypeError(f"n must be one whole number, the {what}, not None")
    return given, values, count


def tracks(n=5, algorithm=None, speed=None, turn_interval=None, bias=None, soak_hours=None,
           turn_ranges=None, steps=None, turns=None, kappas=None, rhos=None, sigmas=None,
           seed=None, rng=None, states=None, transitions=None, initial=None):
    """Tracks 1 to ``n`` of every cell the arguments give, position by position: the first tracks
    of each cell in the study of the same seed, each from its start. The arguments are those of
    ``study()``. At most 10,000,000 positions.

    Returns a pandas DataFrame with the cell's columns of ``study()`` (algorithm, speed,
    turn_interval, bias, soak_hours, turn_range, steps, step_shape, turns, turn_parameter), then
    ``track`` (from 1), ``leg`` (0 at the start), ``t`` (seconds), ``x`` and ``y`` (metres from
    the start), ``step`` (metres), ``heading`` (of the leg, radians from +y towards +x, 0 to
    2 pi) and ``turn`` (the turning angle from the leg before, -pi to pi); NaN where a row has no
    leg, or no leg before. ``track`` and ``leg`` are int64. The seed used is
    ``table.attrs["seed"]``.

    >>> import ostrane
    >>> points = ostrane.tracks(n=3, soak_hours=2, turn_ranges=20, seed=1)
    >>> len(points), int(points.leg.max()), points.attrs["seed"]
    (183, 60, 1)
    >>> points.plot.line(x="x", y="y")  # doctest: +SKIP
    """
    given, values, count = _tracks_given(n, "tracks of each cell", (
        algorithm, speed, turn_interval, bias, soak_hours, turn_ranges, steps, turns, kappas,
        rhos, sigmas), seed, rng, (states, transitions, initial))
    return _tables.frame(_engine.tracks(given, values, count))


def endpoints(n=100, algorithm=None, speed=None, turn_interval=None, bias=None, soak_hours=None,
              turn_ranges=None, steps=None, turns=None, kappas=None, rhos=None, sigmas=None,
              seed=None, rng=None, states=None, transitions=None, initial=None):
    """The ends of tracks 1 to ``n`` of every cell, one row per track: the cell's columns, then
    ``track``, ``legs``, ``t``, ``x``, ``y``, ``displacement`` (metres from the start), ``path``
    (metres swum) and ``bearing`` (of the end from the start, radians from +y towards +x). The
    arguments are those of ``tracks()``. At most 10,000,000 tracks and 10**8 legs.

    >>> import ostrane
    >>> ends = ostrane.endpoints(n=500, soak_hours=12, turn_ranges=[10, 40], seed=2)
    >>> ends.groupby("turn_range").displacement.apply(lambda r: (r**2).mean()**0.5).round(-1)
    turn_range
    10    48090.0
    40    12790.0
    Name: displacement, dtype: float64
    """
    given, values, count = _tracks_given(n, "tracks of each cell", (
        algorithm, speed, turn_interval, bias, soak_hours, turn_ranges, steps, turns, kappas,
        rhos, sigmas), seed, rng, (states, transitions, initial))
    return _tables.frame(_engine.endpoints(given, values, count))


def theory(algorithm=None, speed=None, turn_interval=None, bias=None, soak_hours=None,
           turn_ranges=None, steps=None, turns=None, kappas=None, rhos=None, sigmas=None,
           states=None, transitions=None, initial=None):
    """The exact root-mean-square net displacement over the distance swum (the table's
    ``dmg_rms_theory``) of every cell the arguments give: one row per combination of their values,
    in the order of ``study()`` with the same arguments. The arguments are those of ``study()``.

    Returns a pandas DataFrame with the cell's columns, ``legs`` and ``dmg_rms_theory``.

    >>> import ostrane
    >>> ostrane.theory(soak_hours=12, turn_ranges=[0, 40]).dmg_rms_theory.round(6).tolist()
    [1.0, 0.143836]
    """
    given = _arguments.movement(algorithm, speed, turn_interval, bias, soak_hours, turn_ranges,
                                steps, turns, kappas, rhos, sigmas)
    given_states, values = _arguments.states_of(states, transitions, initial)
    given.update(given_states)
    table = _tables.frame(_engine.theory(given, values))
    del table.attrs["seed"]
    return table
