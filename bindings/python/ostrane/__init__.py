"""Ostrane: exact, fast random-walk studies of animal movement, in Python.

The study engine of ``ostrane-batch`` as three functions:

- ``study(...)``: a whole parameter study, as a pandas ``DataFrame`` with the columns of
  ``ostrane-batch --csv``; with a seed, the same numbers.
- ``tracks(...)``: the positions of a few tracks of one cell, for plotting.
- ``theory(...)``: the exact root-mean-square net displacement, vectorised.

Arguments are named after ``ostrane-batch``'s options, with underscores, and are read by the same
rules: each takes a number, a text or a sequence of them where the option takes a list. An argument
left as ``None`` takes the command line's default. A value the command line refuses raises
``ValueError`` with the command line's message, before anything is swum.
"""

import numbers

import pandas

from . import _engine

__all__ = ["study", "tracks", "theory"]


def _text(value):
    if isinstance(value, numbers.Integral) and not isinstance(value, bool):
        return str(int(value))
    if isinstance(value, numbers.Real) and not isinstance(value, bool):
        return _engine.number_text(float(value))
    return str(value)


def _given(**options):
    """The options given, by their command-line names, each value as the command line's text."""
    given = []
    for name, value in options.items():
        if value is None:
            continue
        items = [value] if isinstance(value, (str, numbers.Number)) else list(value)
        given.append(_engine.OptionValues("--" + name.replace("_", "-"), [_text(v) for v in items]))
    return given


def study(algorithm=None, speed=None, turn_interval=None, bias=None, soak_hours=None,
          turn_ranges=None, steps=None, turns=None, kappas=None, rhos=None, sigmas=None,
          trials=None, seed=None, threads=None, progress=False):
    """Run a parameter study: every combination of the algorithms, speeds, turn intervals, biases
    and step models (the parameter sets), each swept over soak hours by turn ranges, or by the
    turning model's parameters (the cells).

    Parameters (``None`` takes the default of ``ostrane-batch``):
        algorithm: "random", "ahead" or "directional", or a list of them (default "ahead").
        speed: swimming speeds in metres per second, 0.01 or more (default 2.0).
        turn_interval: seconds between turns, whole, 2 to 28800 (default 120).
        bias: bias directions in whole degrees, 0 to 359, for the directional rule (default 45).
        soak_hours: soak times in hours, each more than 0.01 (default [12, 14, 16]).
        turn_ranges: turn ranges in percent of a half turn, 0 to 100 (default [0, 10, 20, 30, 40]).
        steps: step-length models, each one more factor of the sets: "fixed" (default),
            "exponential", "gamma:SHAPE", "weibull:SHAPE" or "lognormal:SIGMA".
        turns: the turning model: "uniform" (default; the turn ranges), "vonmises",
            "wrapped-cauchy" or "wrapped-normal", whose parameters below replace the turn ranges.
        kappas, rhos, sigmas: the von Mises, wrapped Cauchy or wrapped normal parameters.
        trials: tracks per cell, 2 to 2**53 - 1 (default 100).
        seed: makes the study reproducible, 0 to 2**53 - 1, whatever the threads (default: drawn;
            it is in the table's seed column).
        threads: threads to swim on (default: every core).
        progress: show a progress line on standard error for a study longer than half a second.

    Returns a pandas DataFrame, one row per cell, with the columns of ``ostrane-batch --csv``:
    with the same seed its values are those of the CSV as
    ``pandas.read_csv(path, float_precision="round_trip")`` reads it; ``step_shape`` is NaN where
    the model has no shape.

    The study swims with the GIL released; Ctrl-C stops it within a moment and raises
    KeyboardInterrupt.

    >>> import ostrane
    >>> table = ostrane.study(speed=[0.5, 1], trials=1000, seed=42)
    >>> len(table), list(table.columns[:4])
    (30, ['algorithm', 'speed', 'turn_interval', 'bias'])
    >>> float(table.dmg_rms_theory[0])
    1.0
    """
    given = _given(algorithm=algorithm, speed=speed, turn_interval=turn_interval, bias=bias,
                   soak_hours=soak_hours, turn_ranges=turn_ranges, steps=steps, turns=turns,
                   kappas=kappas, rhos=rhos, sigmas=sigmas, trials=trials, seed=seed,
                   threads=threads)
    return pandas.DataFrame(_engine.study(given, progress))


def tracks(n=5, algorithm=None, speed=None, turn_interval=None, bias=None, soak_hours=None,
           turn_ranges=None, steps=None, turns=None, kappas=None, rhos=None, sigmas=None,
           seed=None):
    """The positions of tracks 1 to ``n`` of one cell: the first tracks of that cell in a study of
    the same seed, for plotting.

    The arguments are those of ``study()`` and must give one cell: one value each, soak_hours and
    turn_ranges (or the turning model's parameter) included. At most 10,000,000 positions.

    Returns a pandas DataFrame with the columns ``track`` (from 1), ``leg`` (0 at the start),
    ``x`` and ``y`` (metres from the start; a heading of 0 degrees points along +y).

    >>> import ostrane
    >>> points = ostrane.tracks(n=3, soak_hours=2, turn_ranges=20, seed=1)
    >>> len(points), int(points.leg.max())
    (183, 60)
    >>> points.plot.line(x="x", y="y")  # doctest: +SKIP
    """
    given = _given(algorithm=algorithm, speed=speed, turn_interval=turn_interval, bias=bias,
                   soak_hours=soak_hours, turn_ranges=turn_ranges, steps=steps, turns=turns,
                   kappas=kappas, rhos=rhos, sigmas=sigmas, seed=seed)
    return pandas.DataFrame(_engine.tracks(given, _text(n)))


def theory(algorithm=None, speed=None, turn_interval=None, soak_hours=None, turn_ranges=None,
           steps=None, turns=None, kappas=None, rhos=None, sigmas=None):
    """The exact root-mean-square net displacement over the distance swum (the table's
    ``dmg_rms_theory``), cell by cell: the i-th value is that of the i-th items of the arguments.
    Each argument takes one value, used for every cell, or as many as the longest; soak_hours and
    turn_ranges (or the turning model's parameters) must be given.

    Returns a numpy array of floats.

    >>> import ostrane
    >>> ostrane.theory(soak_hours=12, turn_ranges=[0, 40]).round(6)
    array([1.      , 0.143836])
    """
    given = _given(algorithm=algorithm, speed=speed, turn_interval=turn_interval,
                   soak_hours=soak_hours, turn_ranges=turn_ranges, steps=steps, turns=turns,
                   kappas=kappas, rhos=rhos, sigmas=sigmas)
    return _engine.theory(given)
