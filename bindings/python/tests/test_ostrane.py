"""The Python module against ostrane-batch: the same table for the same seeded study, the same
messages for the same refusals; Ctrl-C, the GIL, tracks, the theory and the examples."""

import doctest
import os
import signal
import subprocess
import threading
import time

import numpy
import pandas
import pytest

import ostrane

BATCH = os.environ.get("OSTRANE_BATCH")
needs_batch = pytest.mark.skipif(
    not BATCH, reason="OSTRANE_BATCH names no ostrane-batch to compare with (scripts/test.sh sets it)"
)


def words(options):
    """ostrane-batch's words for the options of study()."""
    found = []
    for name, value in options.items():
        items = value if isinstance(value, list) else [value]
        found += ["--" + name.replace("_", "-"), ",".join(ostrane._text(item) for item in items)]
    return found


def batch(arguments):
    return subprocess.run([BATCH, *arguments], capture_output=True, text=True)


STUDIES = [
    dict(seed=42, trials=300),
    dict(seed=7, algorithm=["random", "directional"], speed=[0.5, 2], soak_hours=1,
         turn_ranges=[0, 35], steps=["fixed", "gamma:0.7"], bias=[45, 270], threads=1),
    dict(seed=2**53 - 1, turns="vonmises", kappas=[0, 1 / 3, 40], soak_hours=2.5,
         steps="lognormal:0.5", trials=1000),
    dict(seed=0, turns="wrapped-cauchy", rhos=[0.2, 0.9], soak_hours=[0.5, 3], speed=0.3),
]


@needs_batch
@pytest.mark.parametrize("options", STUDIES)
def test_a_seeded_study_is_the_command_lines_csv(options, tmp_path):
    csv = tmp_path / "study.csv"
    run = batch(words(options) + ["--csv", str(csv), "--quiet"])
    assert run.returncode == 0, run.stderr
    expected = pandas.read_csv(csv, float_precision="round_trip")
    # pandas reads a column of whole numbers, such as a speed of 2, as integers.
    pandas.testing.assert_frame_equal(ostrane.study(**options), expected, check_exact=True,
                                      check_dtype=False)


REFUSED = [
    dict(speed=0.005),
    dict(speed="0,5"),
    dict(turn_interval=1e20),
    dict(turn_interval=2.5),
    dict(bias=[45, 360]),
    dict(algorithm="sideways"),
    dict(soak_hours=0.001),
    dict(turn_ranges=[10, 101]),
    dict(trials=1),
    dict(trials=[100, 200]),
    dict(seed=2**53),
    dict(threads=0),
    dict(steps="gamma"),
    dict(turns="vonmises"),
    dict(turns="vonmises", kappas=1, turn_ranges=10),
    dict(rhos=0.5),
    dict(turns="wrapped-cauchy", rhos=1),
    dict(soak_hours=0.0005, turn_interval=28800),
    dict(speed=float("nan")),
    dict(speed=[]),
]


@needs_batch
@pytest.mark.parametrize("options", REFUSED)
def test_refuses_with_the_command_lines_message(options):
    run = batch(words(options) + ["--check"])
    assert run.returncode == 2
    message = run.stderr.removeprefix("ostrane-batch: ").rstrip("\n")
    with pytest.raises(ValueError) as refused:
        ostrane.study(**options)
    assert str(refused.value) == message


def test_values_are_read_as_typed():
    typed = ostrane.study(speed=["0.5", "1"], turn_interval="600", trials="1000", seed="5",
                          soak_hours="2")
    numbers = ostrane.study(speed=numpy.array([0.5, 1.0]), turn_interval=600.0, trials=1e3,
                            seed=numpy.int64(5), soak_hours=[2])
    pandas.testing.assert_frame_equal(typed, numbers, check_exact=True)
    assert list(typed.speed) == [0.5] * 5 + [1.0] * 5


def test_a_seed_gives_the_same_numbers_on_any_number_of_threads():
    one = ostrane.study(seed=3, trials=2000, threads=1)
    every = ostrane.study(seed=3, trials=2000)
    pandas.testing.assert_frame_equal(one, every, check_exact=True)


def test_a_drawn_seed_is_in_the_table():
    table = ostrane.study(trials=2, soak_hours=1, turn_ranges=0)
    assert 0 <= int(table.seed[0]) < 2**53


# A study of this size takes hours: only an interrupt ends it.
ENDLESS = dict(trials=2**50, seed=1)


def interrupt_after(seconds):
    timer = threading.Timer(seconds, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    return timer


def test_ctrl_c_stops_a_study_and_the_session_goes_on():
    started = time.monotonic()
    interrupt_after(0.5)
    with pytest.raises(KeyboardInterrupt):
        ostrane.study(**ENDLESS)
    assert time.monotonic() - started < 30
    assert len(ostrane.study(trials=2, seed=1)) == 15


def test_the_study_lets_other_threads_run():
    counted = []

    def count():
        started = time.monotonic()
        while time.monotonic() - started < 1:
            counted.append(1)

    counter = threading.Thread(target=count)
    counter.start()
    interrupt_after(1.5)
    with pytest.raises(KeyboardInterrupt):
        ostrane.study(**ENDLESS)
    counter.join()
    # Held by the study, the GIL would let the counter through a few switch intervals at most.
    assert len(counted) > 10000


def test_tracks_of_one_cell():
    points = ostrane.tracks(n=4, soak_hours=1, turn_ranges=30, turn_interval=600, seed=9)
    assert list(points.columns) == ["track", "leg", "x", "y"]
    assert list(points.track) == [t for t in range(1, 5) for _ in range(7)]
    assert list(points.leg) == list(range(7)) * 4
    start = points[points.leg == 0]
    assert (start.x == 0).all() and (start.y == 0).all()
    legs = numpy.hypot(points.x.diff(), points.y.diff())[points.leg > 0]
    numpy.testing.assert_allclose(legs, 1200, rtol=1e-6)
    again = ostrane.tracks(n=2, soak_hours=1, turn_ranges=30, turn_interval=600, seed=9)
    pandas.testing.assert_frame_equal(again, points[points.track <= 2], check_exact=True)


@pytest.mark.parametrize("options, message", [
    (dict(), "the options give 15 cells, and tracks come from one: give each list one value, "
             "--soak-hours and --turn-ranges too"),
    (dict(n=0, soak_hours=1, turn_ranges=0), 'n: "0" is not a whole number from 1 to 10000000'),
    (dict(soak_hours=1, turn_ranges=0, speed=0), '--speed: "0" is out of range: a speed is 0.01 m/s or more'),
])
def test_tracks_refused(options, message):
    with pytest.raises(ValueError) as refused:
        ostrane.tracks(**options)
    assert str(refused.value) == message


def test_the_theory_is_the_tables():
    table = ostrane.study(trials=2, seed=1, algorithm=["random", "ahead", "directional"])
    theory = ostrane.theory(algorithm=list(table.algorithm), soak_hours=list(table.soak_hours),
                            turn_ranges=list(table.turn_range))
    numpy.testing.assert_allclose(theory, table.dmg_rms_theory, rtol=1e-14, atol=0)
    with pytest.raises(ValueError, match="give each option one value, or as many as the longest"):
        ostrane.theory(soak_hours=[1, 2, 3], turn_ranges=[0, 10])


def test_the_examples_run():
    failures, tried = doctest.testmod(ostrane)
    assert tried > 0 and failures == 0
