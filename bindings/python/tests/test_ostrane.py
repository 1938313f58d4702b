"""The Python module against ostrane-batch: the same numbers for the same seeded study, arguments
refused in Python's terms, seeds from a NumPy generator and exact; Ctrl-C, the GIL, tracks, their
ends, the theory, a study's summary and chart, and the examples and tutorial."""

import doctest
import io
import os
import pathlib
import signal
import subprocess
import sys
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
README = pathlib.Path(__file__).resolve().parent.parent / "README.md"


def text(value):
    return str(value) if isinstance(value, (int, str)) else repr(float(value))


def words(options):
    """ostrane-batch's words for the options of study()."""
    found = []
    for name, value in options.items():
        items = value if isinstance(value, list) else [value]
        found += ["--" + name.replace("_", "-"), ",".join(text(item) for item in items)]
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
def test_a_seeded_study_has_the_numbers_of_the_command_lines_csv(options, tmp_path):
    csv = tmp_path / "study.csv"
    run = batch(words(options) + ["--csv", str(csv), "--quiet"])
    assert run.returncode == 0, run.stderr
    expected = pandas.read_csv(csv, float_precision="round_trip")
    swum = ostrane.study(**options)
    assert list(swum.columns) == list(expected.columns)
    for column in expected.columns:
        # pandas reads whole numbers, such as a speed of 2, as integers, and an empty column as
        # floats.
        ours = swum[column].astype(object if swum[column].dtype == object else "float64")
        pandas.testing.assert_series_equal(ours, expected[column].astype(ours.dtype),
                                           check_exact=True)


def test_each_column_has_its_type_and_none_where_it_does_not_apply():
    cells = ostrane.study(turns="vonmises", kappas=[0, 2], steps=["fixed", "gamma:2"],
                          soak_hours=1, trials=2, seed=1)
    assert isinstance(cells, pandas.DataFrame) and isinstance(cells, ostrane.Study)
    assert dict(cells.dtypes.astype(str)) == dict(
        algorithm="object", speed="float64", turn_interval="int64", bias="int64",
        soak_hours="float64", turn_range="Int64", trials="int64", seed="int64", legs="int64",
        swim_count="int64", dmg="float64", dmg_se="float64", dmg_rms="float64",
        dmg_rms_theory="float64", dmg_rms_se="float64", steps="object", step_shape="float64",
        turns="object", turn_parameter="float64")
    assert cells.turn_range.isna().all()
    assert cells.step_shape.isna().tolist() == [True, True, False, False]
    assert cells.turn_parameter.tolist() == [0, 2, 0, 2]
    uniform = ostrane.study(turn_ranges=[0, 30], soak_hours=1, trials=2, seed=1)
    assert uniform.turn_range.tolist() == [0, 30]


# Each bad argument, the exception and its message: the type and length in Python's terms, checked
# in Python; the value's range, checked by the study library.
BAD_ARGUMENTS = [
    (dict(speed=None, trials=[100]), TypeError, "trials must be one whole number, not list"),
    (dict(trials=(100, 200)), TypeError, "trials must be one whole number, not tuple"),
    (dict(trials=numpy.array([100, 200])), TypeError, "trials must be one whole number, not ndarray"),
    (dict(trials="100"), TypeError, "trials must be one whole number, not str"),
    (dict(trials=2.5), ValueError, "trials is 2.5, not a whole number"),
    (dict(trials=float("nan")), ValueError, "trials is nan, not a finite number"),
    (dict(trials=True), TypeError, "trials must be a number, not bool"),
    (dict(seed=numpy.float64("inf")), ValueError, "seed is inf, not a finite number"),
    (dict(speed="0.5"), TypeError, "speed must be a number, not str"),
    (dict(speed="0.5,1"), TypeError, "speed must be a number, not str"),
    (dict(speed=b"1"), TypeError, "speed must be a number or a sequence of numbers, not bytes; decode it to str"),
    (dict(speed=[1, None]), TypeError, "speed[1] must be a number, not NoneType"),
    (dict(speed=[0.5, float("nan")]), ValueError, "speed[1] is nan, not a finite number"),
    (dict(soak_hours=[2, float("inf")]), ValueError, "soak_hours[1] is inf, not a finite number"),
    (dict(speed=[]), ValueError, "speed is empty; give at least one value"),
    (dict(speed=numpy.array([])), ValueError, "speed is empty; give at least one value"),
    (dict(speed=numpy.ones((2, 2))), TypeError, "speed must be a number or a sequence of numbers, not a 2-d array"),
    (dict(speed={1, 2}), TypeError, "speed must be a number or a sequence of numbers, not set"),
    (dict(speed=object()), TypeError, "speed must be a number or a sequence of numbers, not object"),
    (dict(turn_interval=[600, 2.5]), ValueError, "turn_interval[1] is 2.5, not a whole number"),
    (dict(bias=numpy.array([45.5])), ValueError, "bias is 45.5, not a whole number"),
    (dict(algorithm=b"ahead"), TypeError, "algorithm must be a str or a sequence of str, not bytes; decode it to str"),
    (dict(algorithm=["ahead", b"random"]), TypeError, "algorithm[1] must be a str, not bytes"),
    (dict(algorithm=1), TypeError, "algorithm must be a str, not int"),
    (dict(algorithm=[]), ValueError, "algorithm is empty; give at least one value"),
    (dict(turns=["vonmises"]), TypeError, "turns must be a str, not list"),
    (dict(steps=None, progress=1), TypeError, "progress must be True or False, not int"),
    (dict(progress=None), TypeError, "progress must be True or False, not NoneType"),
    (dict(rng=1), TypeError, "rng must be a numpy.random.Generator, such as numpy.random.default_rng(1), not int"),
    (dict(rng=numpy.random.RandomState(1)), TypeError, "rng must be a numpy.random.Generator, such as numpy.random.default_rng(1), not RandomState"),
    (dict(seed=1, rng=numpy.random.default_rng(1)), ValueError, "give seed or rng, not both"),
]


@pytest.mark.parametrize("options, error, message", BAD_ARGUMENTS)
def test_a_bad_argument_is_refused_in_pythons_terms(options, error, message):
    with pytest.raises(error) as refused:
        ostrane.study(**options)
    assert str(refused.value) == message


# Each value out of range and its message: the study library's own check, naming the argument as
# Python does; the command line refuses the same values with the same check.
OUT_OF_RANGE = [
    (dict(speed=0.005), "speed: 0.005 is out of range: a speed is 0.01 m/s or more"),
    (dict(speed=[0, 5]), "speed: 0 is out of range: a speed is 0.01 m/s or more"),
    (dict(turn_interval=10**20),
     "turn_interval: 100000000000000000000 is out of range: a turn interval is 2 to 28800 s"),
    (dict(turn_interval=1e20),
     "turn_interval: 100000000000000000000 is out of range: a turn interval is 2 to 28800 s"),
    (dict(bias=[45, 360]), "bias: 360 is out of range: a bias is at most 359 degrees"),
    (dict(speed=[1, 2, 1.0]), "speed: 1 is given twice; a list names each value once"),
    (dict(algorithm="sideways"),
     'algorithm: unknown algorithm "sideways" (expected random, ahead or directional)'),
    (dict(algorithm="random,ahead"),
     'algorithm: unknown algorithm "random,ahead" (expected random, ahead or directional)'),
    (dict(soak_hours=0.001), "soak_hours: 0.001 is out of range: a soak time is more than 0.01 hours"),
    (dict(turn_ranges=[10, 101]), "turn_ranges: 101 is outside 0 to 100"),
    (dict(trials=1), "trials: 1 is outside 2 to 9007199254740991"),
    (dict(trials=10**30), "trials: 1000000000000000000000000000000 is outside 2 to 9007199254740991"),
    (dict(seed=2**53), "seed: 9007199254740992 is outside 0 to 9007199254740991"),
    (dict(threads=0), "threads: 0 is outside 1 to 4096"),
    (dict(steps="gamma"), 'steps: "gamma" needs its parameter, as in gamma:1.5'),
    (dict(turns="vonmises"), "turns vonmises: needs kappas for its cells"),
    (dict(turns="vonmises", kappas=1, turn_ranges=10),
     "turn_ranges: turns vonmises takes kappas in place of turn ranges"),
    (dict(rhos=0.5), "rhos: the cells' turn axis of another turning model; give turns too "
                     "(uniform turns take turn_ranges)"),
    (dict(turns="wrapped-cauchy", rhos=1), "rhos: rho 1 is outside 0 to 1 (0 or more, below 1)"),
    (dict(soak_hours=0.5, turn_interval=28800),
     "soak_hours: soak hours 0.5 with turn interval 28800 s give no whole leg (1800 s of soak)"),
]


@pytest.mark.parametrize("options, message", OUT_OF_RANGE)
def test_a_value_out_of_range_is_refused_by_the_study_library_naming_the_argument(options, message):
    with pytest.raises(ValueError) as refused:
        ostrane.study(**{"seed": 1, **options})
    assert str(refused.value) == message


@needs_batch
@pytest.mark.parametrize("options", [options for options, _ in OUT_OF_RANGE
                                     if "random,ahead" not in options.values()])
def test_the_command_line_refuses_the_same_values(options):
    assert batch(words(options) + ["--check"]).returncode == 2


TRAP_STUDIES = [
    # Each cell's own rings; straight tracks, with their exact theory, beside turning ones.
    dict(seed=11, speed=0.2, soak_hours=[1, 2.5], turn_ranges=[0, 20], trials=400),
    # Rings given, two traps, attraction, the random rule's diffusion limit.
    dict(seed=3, algorithm=["random", "directional"], speed=0.5, soak_hours=[0.5, 1],
         turn_ranges=30, trap_radius=[1, 2.5], attraction_radius=[0, 15],
         start_distances=[2.5, 10, 60, 400], trials=300, threads=2),
    # A continuous turning model and a step model.
    dict(seed=8, turns="vonmises", kappas=[0.5, 4], steps="exponential", soak_hours=1,
         trials=200),
]


@needs_batch
@pytest.mark.parametrize("options", TRAP_STUDIES)
def test_a_seeded_trap_study_has_the_numbers_of_the_command_lines_csv(options, tmp_path):
    csv = tmp_path / "trap.csv"
    run = batch(["trap"] + words(options) + ["--csv", str(csv), "--quiet"])
    assert run.returncode == 0, run.stderr
    expected = pandas.read_csv(csv, float_precision="round_trip")
    caught = ostrane.trap_study(**options)
    assert list(caught.columns) == list(expected.columns)
    for column in expected.columns:
        ours = caught[column].astype(object if caught[column].dtype == object else "float64")
        pandas.testing.assert_series_equal(ours, expected[column].astype(ours.dtype),
                                           check_exact=True)
    assert caught.trials.dtype == "int64" and caught.caught.dtype == "int64"


def test_a_trap_study_at_a_density_gives_its_catch():
    caught = ostrane.trap_study(seed=4, speed=0.2, soak_hours=6, turn_ranges=50, trials=300,
                                density=2.5)
    assert list(caught.columns[-2:]) == ["area_diffusion", "catch"]
    numpy.testing.assert_allclose(caught["catch"], caught.area * 2.5 / 10000, rtol=1e-14)


@pytest.mark.parametrize("options, error, message", [
    (dict(trap_radius="1"), TypeError, "trap_radius must be a number, not str"),
    (dict(trap_radius=[]), ValueError, "trap_radius is empty; give at least one value"),
    (dict(start_distances=[1, float("nan")]), ValueError,
     "start_distances[1] is nan, not a finite number"),
    (dict(density=[1, 2]), TypeError, "density must be one number, not list"),
    (dict(density=True), TypeError, "density must be a number, not bool"),
    (dict(trap_radius=0), ValueError,
     "trap_radius: 0 is out of range: a trap radius is above 0 and at most 1000000 metres"),
    (dict(start_distances=[5, 3]), ValueError,
     "start_distances: the distances must rise (5 is followed by 3)"),
    (dict(trap_radius=2, start_distances=[1.5, 9]), ValueError,
     "start_distances: the first, 1.5 m, lies inside the trap of radius 2 m; the rings start at "
     "the trap's edge or beyond"),
    (dict(attraction_radius=[0, 0.0]), ValueError,
     "attraction_radius: 0 is given twice; a list names each value once"),
    (dict(speed=0.005), ValueError, "speed: 0.005 is out of range: a speed is 0.01 m/s or more"),
])
def test_a_trap_study_is_refused_in_pythons_terms(options, error, message):
    with pytest.raises(error) as refused:
        ostrane.trap_study(**{"seed": 1, **options})
    assert str(refused.value) == message


def test_numbers_of_every_type_give_the_same_study():
    plain = ostrane.study(speed=[0.5, 1], turn_interval=600, trials=1000, seed=5, soak_hours=2)
    for speed, interval, trials, seed, hours in [
        (numpy.array([0.5, 1.0]), 600.0, 1e3, numpy.int64(5), [2]),
        ((numpy.float32(0.5), 1), numpy.array(600), numpy.int32(1000), numpy.array(5), (2.0,)),
        (pandas.Series([0.5, 1]), numpy.uint16(600), 1000, 5.0, numpy.array([2])),
    ]:
        typed = ostrane.study(speed=speed, turn_interval=interval, trials=trials, seed=seed,
                              soak_hours=hours)
        pandas.testing.assert_frame_equal(typed, plain, check_exact=True)
    assert list(plain.speed) == [0.5] * 5 + [1.0] * 5
    named = ostrane.study(algorithm=numpy.array(["random", "ahead"]), trials=2, seed=1)
    assert list(named.algorithm.unique()) == ["random", "ahead"]


def test_a_numpy_generator_makes_studies_and_tracks_reproducible():
    first = ostrane.study(soak_hours=1, trials=50, rng=numpy.random.default_rng(11))
    again = ostrane.study(soak_hours=1, trials=50, rng=numpy.random.default_rng(11))
    pandas.testing.assert_frame_equal(first, again, check_exact=True)
    points = ostrane.tracks(n=2, soak_hours=1, turn_ranges=10, rng=numpy.random.default_rng(11))
    pandas.testing.assert_frame_equal(
        points, ostrane.tracks(n=2, soak_hours=1, turn_ranges=10, rng=numpy.random.default_rng(11)),
        check_exact=True)
    seed = int(first.seed[0])
    assert points.attrs["seed"] == seed
    assert 0 <= seed < 2**53
    pandas.testing.assert_frame_equal(ostrane.study(soak_hours=1, trials=50, seed=first.seed[0]),
                                      first, check_exact=True)
    generator = numpy.random.default_rng(11)
    ostrane.study(soak_hours=1, trials=50, rng=generator)
    assert ostrane.study(soak_hours=1, trials=50, rng=generator).seed[0] != seed


def test_without_seed_or_rng_a_fresh_seed():
    seeds = {int(ostrane.study(trials=2, soak_hours=1, turn_ranges=0).seed[0]) for _ in range(3)}
    assert len(seeds) == 3


def test_seeds_and_trial_counts_print_and_write_exactly():
    cells = ostrane.study(soak_hours=1, turn_ranges=0, trials=100000, seed=2**53 - 1)
    assert "9007199254740991" in repr(cells.seed)
    assert "seed 9007199254740991" in repr(cells)
    written = pandas.read_csv(io.StringIO(cells.to_csv(index=False)), dtype=str)
    assert written.seed[0] == "9007199254740991"
    assert written.trials[0] == "100000"


def test_a_seed_gives_the_same_numbers_on_any_number_of_threads():
    one = ostrane.study(seed=3, trials=2000, threads=1)
    every = ostrane.study(seed=3, trials=2000)
    pandas.testing.assert_frame_equal(one, every, check_exact=True)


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


def test_progress_in_a_log_has_no_carriage_return(tmp_path):
    log = tmp_path / "log"
    script = ("import ostrane; ostrane.study(trials=5 * 10**6, seed=1, threads=1, soak_hours=16, "
              "turn_ranges=0, progress=True); print('done', flush=True)")
    with open(log, "wb") as written:
        subprocess.run([sys.executable, "-c", script], stdout=written, stderr=written,
                       check=True)
    shown = log.read_bytes()
    assert b"\r" not in shown and b"\x1b" not in shown
    lines = shown.decode().splitlines()
    assert lines[-1] == "done"
    assert all(line.startswith("cell 1/1 ") and line.endswith(" left") for line in lines[:-1])


def test_tracks_are_a_tidy_table_of_every_cells_first_tracks():
    points = ostrane.tracks(n=4, soak_hours=1, turn_ranges=30, turn_interval=600, seed=9)
    assert list(points.columns) == [
        "algorithm", "speed", "turn_interval", "bias", "soak_hours", "turn_range", "steps",
        "step_shape", "turns", "turn_parameter", "track", "leg", "t", "x", "y", "step", "heading",
        "turn"]
    assert points.track.dtype == "int64" and points.leg.dtype == "int64"
    assert list(points.track) == [t for t in range(1, 5) for _ in range(7)]
    assert list(points.leg) == list(range(7)) * 4
    assert (points.t == points.leg * 600).all()
    assert points.attrs["seed"] == 9
    start = points[points.leg == 0]
    assert (start.x == 0).all() and (start.y == 0).all()
    assert start.step.isna().all() and start.heading.isna().all()
    assert points.turn[points.leg <= 1].isna().all()
    legs = points[points.leg > 0]
    numpy.testing.assert_allclose(legs.step, 1200, rtol=1e-12)
    numpy.testing.assert_allclose(points.x.diff()[points.leg > 0],
                                  legs.step * numpy.sin(legs.heading), rtol=1e-9, atol=1e-9)
    assert (points.turn[points.leg > 1].abs() <= 0.3 * numpy.pi + 1e-9).all()
    again = ostrane.tracks(n=2, soak_hours=1, turn_ranges=30, turn_interval=600, seed=9)
    pandas.testing.assert_frame_equal(again, points[points.track <= 2], check_exact=True)
    two = ostrane.tracks(n=1, soak_hours=1, turn_ranges=[0, 30], turn_interval=600, seed=9)
    assert two.turn_range.tolist() == [0] * 7 + [30] * 7
    assert two.x[7:].tolist() == points.x[:7].tolist()


def test_end_points_are_the_tracks_last_positions():
    options = dict(soak_hours=2, turn_ranges=50, steps="exponential", seed=6)
    points = ostrane.tracks(n=3, **options)
    ends = ostrane.endpoints(n=3, **options)
    last = points[points.leg == points.leg.max()].reset_index(drop=True)
    assert ends.track.tolist() == [1, 2, 3]
    assert ends.x.tolist() == last.x.tolist() and ends.y.tolist() == last.y.tolist()
    numpy.testing.assert_array_equal(ends.displacement, numpy.hypot(last.x, last.y))
    numpy.testing.assert_allclose(ends.path, points.groupby("track").step.sum(), rtol=1e-12)
    numpy.testing.assert_allclose(ends.bearing, numpy.arctan2(last.x, last.y) % (2 * numpy.pi),
                                  rtol=1e-12)
    assert ends.attrs["seed"] == 6


@pytest.mark.parametrize("call, error, message", [
    (lambda: ostrane.tracks(n=0, soak_hours=1, turn_ranges=0), ValueError,
     "n: 0 is outside 1 to 10000000"),
    (lambda: ostrane.tracks(n=1.5), ValueError, "n is 1.5, not a whole number"),
    (lambda: ostrane.tracks(n=None), TypeError, "n must be one whole number, the tracks of each cell, not None"),
    (lambda: ostrane.endpoints(n=[5]), TypeError, "n must be one whole number, not list"),
    (lambda: ostrane.tracks(n=3000, turn_interval=2), ValueError,
     "3000 tracks of each of 15 cells are 1134045000 positions, more than 10000000"),
])
def test_tracks_refused(call, error, message):
    with pytest.raises(error) as refused:
        call()
    assert str(refused.value) == message


def test_the_theory_is_the_tables_a_row_per_cell():
    options = dict(algorithm=["random", "ahead", "directional"], steps=["fixed", "weibull:1.5"])
    table = ostrane.study(trials=2, seed=1, **options)
    theory = ostrane.theory(**options)
    columns = ["algorithm", "speed", "turn_interval", "bias", "soak_hours", "turn_range", "steps",
               "step_shape", "turns", "turn_parameter", "legs", "dmg_rms_theory"]
    pandas.testing.assert_frame_equal(theory, pandas.DataFrame(table[columns]), check_exact=True)
    assert len(ostrane.theory(soak_hours=[1, 2, 3], turn_ranges=[0, 10])) == 6


def test_the_summary_gives_cells_trials_seed_and_the_distance_from_theory():
    cells = ostrane.study(turn_ranges=[0, 40], soak_hours=[1, 2], trials=400, seed=17)
    about = cells.summary()
    distance = (cells.dmg_rms - cells.dmg_rms_theory).abs() / cells.dmg_rms_se
    distance[cells.turn_range == 0] = 0
    assert (about.cells, about.sets, about.trials, about.seed) == (4, 1, [400], [17])
    assert about.worst_distance == pytest.approx(distance.max(), rel=1e-12)
    shown = repr(cells).splitlines()
    assert shown[0] == "An ostrane study: 4 cells in 1 parameter set, 400 trials a cell, seed 17"
    assert shown[1].startswith("Farthest from theory: ")
    assert shown[1].endswith(" standard errors (set 1, soak 1 h, turn range 40)") or \
        shown[1].endswith(" standard errors (set 1, soak 2 h, turn range 40)")
    # Straight tracks, whose only distance from their theory is the table's rounding.
    straight = ostrane.study(algorithm="directional", turn_ranges=0, trials=100, seed=1)
    assert straight.summary().worst_distance < 1
    # What is made of a study is a DataFrame like any other.
    part = cells[["speed", "dmg"]]
    assert type(part) is pandas.DataFrame
    assert repr(part) == repr(pandas.DataFrame(cells)[["speed", "dmg"]])


def test_plot_draws_the_study_chart(tmp_path):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    cells = ostrane.study(algorithm=["ahead", "directional"], turns="vonmises",
                          kappas=[0, 1, 4], soak_hours=[1, 2], trials=50, seed=2)
    figure = cells.plot()
    # A row per parameter set, a plot per soak time.
    assert [plot.get_title() for plot in figure.axes] == ["1 h", "2 h", "1 h", "2 h"]
    assert [text.get_text() for plot in figure.axes for text in plot.texts] == [
        "ahead, speed 2 m/s, turn interval 120 s",
        "directional, speed 2 m/s, turn interval 120 s, bias 45 deg"]
    assert figure.axes[0].get_xlabel() == "von Mises kappa"
    assert len(figure.axes[0].lines) == len(figure.axes[3].lines) > 0
    figure.savefig(tmp_path / "chart.png")
    assert (tmp_path / "chart.png").stat().st_size > 5000
    # pandas' own plots are still there.
    assert cells.plot.line(x="turn_parameter", y="dmg_rms") is not None


# Behavioural states: a model as a fitting package reports it, as a states file and as values.
TWO_STATES_FILE = """transitions = [[0.92, 0.08], [0.14, 0.86]]
[[state]]
name = "encamped"
steps = { model = "gamma", mean = 25.3, sd = 22.1 }
turns = { model = "vonmises", kappa = 0.52 }
[[state]]
name = "exploratory"
steps = { model = "gamma", shape = 3.2, scale = 99.4 }
turns = { model = "vonmises", kappa = 2.8 }
"""
TWO_STATES = dict(
    states={"encamped": {"steps": {"model": "gamma", "mean": 25.3, "sd": 22.1},
                         "turns": {"model": "vonmises", "kappa": 0.52}},
            "exploratory": {"steps": {"model": "gamma", "shape": 3.2, "scale": 99.4},
                            "turns": {"model": "vonmises", "kappa": 2.8}}},
    transitions=[[0.92, 0.08], [0.14, 0.86]])
# Three states of every other form, one without a name, with the first leg's state given.
THREE_STATES_FILE = """transitions = [[0.5, 0.25, 0.25], [0.1, 0.8, 0.1], [0, 0.3, 0.7]]
initial = [1, 0, 0]
[[state]]
name = "resting"
steps = { model = "exponential", rate = 0.2 }
turns = { model = "uniform", range = 80 }
[[state]]
steps = { model = "weibull", shape = 1.7, scale = 60 }
turns = { model = "wrapped-cauchy", rho = 0.6 }
[[state]]
name = "travelling"
steps = { model = "lognormal", location = 5.1, scale = 0.4 }
turns = { model = "wrapped-normal", sigma = 0.3 }
"""
THREE_STATES = dict(
    states=[{"name": "resting", "steps": {"model": "exponential", "rate": 0.2},
             "turns": {"model": "uniform", "range": 80}},
            {"steps": {"model": "weibull", "shape": 1.7, "scale": numpy.int64(60)},
             "turns": {"model": "wrapped-cauchy", "rho": numpy.float64(0.6)}},
            {"name": "travelling", "steps": {"model": "lognormal", "location": 5.1, "scale": 0.4},
             "turns": {"model": "wrapped-normal", "sigma": 0.3}}],
    transitions=numpy.array([[0.5, 0.25, 0.25], [0.1, 0.8, 0.1], [0, 0.3, 0.7]]),
    initial=numpy.array([1, 0, 0]))
STATE_STUDIES = [
    (TWO_STATES_FILE, TWO_STATES, dict(seed=5, soak_hours=[1, 3], trials=400)),
    (THREE_STATES_FILE, THREE_STATES,
     dict(seed=9, algorithm=["ahead", "directional"], bias=300, turn_interval=[60, 600],
          soak_hours=2, trials=300, threads=1)),
]


def same_columns(ours, expected):
    """Each column of the command line's CSV, with its numbers exactly, as the study's."""
    assert list(ours.columns) == list(expected.columns)
    for column in expected.columns:
        # pandas reads whole numbers as integers, and an empty column as floats.
        mine = ours[column].astype(object if ours[column].dtype == object else "float64")
        pandas.testing.assert_series_equal(mine, expected[column].astype(mine.dtype),
                                           check_exact=True)


@needs_batch
@pytest.mark.parametrize("text, values, options", STATE_STUDIES)
def test_states_from_a_file_or_as_values_give_the_command_lines_numbers(text, values, options,
                                                                        tmp_path):
    path = tmp_path / "fitted.toml"
    path.write_text(text)
    csv = tmp_path / "study.csv"
    run = batch(words(options) + ["--states", str(path), "--csv", str(csv), "--quiet"])
    assert run.returncode == 0, run.stderr
    expected = pandas.read_csv(csv, float_precision="round_trip")
    same_columns(ostrane.study(states=path, **options), expected)
    same_columns(ostrane.study(states=str(path), **options), expected)
    as_values = ostrane.study(**values, **options)
    assert (as_values.states_file == "").all()
    assert str(as_values.states_cksum.dtype) == "Int64" and as_values.states_cksum.isna().all()
    same_columns(as_values.drop(columns=["states_file", "states_cksum"]),
                 expected.drop(columns=["states_file", "states_cksum"]))
    assert as_values.filter(like="_share").dtypes.eq("float64").all()


def test_states_as_values_and_from_a_file_give_the_same_tracks_ends_and_theory(tmp_path):
    path = tmp_path / "fitted.toml"
    path.write_text(THREE_STATES_FILE)
    for function, options in ((ostrane.tracks, dict(n=3, seed=4)),
                              (ostrane.endpoints, dict(n=50, seed=4)), (ostrane.theory, {})):
        options.update(soak_hours=[0.5, 1], turn_interval=300)
        from_file = function(states=path, **options)
        assert len(from_file) > 0
        pandas.testing.assert_frame_equal(function(**THREE_STATES, **options), from_file,
                                          check_exact=True)


def test_a_study_of_states_prints_its_summary_and_plots_against_the_soak_time(tmp_path):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    cells = ostrane.study(**TWO_STATES, algorithm=["ahead", "directional"], soak_hours=[1, 2, 4],
                          trials=50, seed=3)
    shown = repr(cells).splitlines()
    assert shown[0] == "An ostrane study: 6 cells in 2 parameter sets, 50 trials a cell, seed 3"
    assert shown[1].startswith("Farthest from theory: ") and shown[1].endswith(" h)")
    figure = cells.plot()
    # Each state has its own turns: a plot per set, against the soak time.
    assert [plot.get_xlabel() for plot in figure.axes] == ["soak time (h)"] * 2
    assert [text.get_text() for plot in figure.axes for text in plot.texts] == [
        "ahead, behavioural states, turn interval 120 s",
        "directional, behavioural states, turn interval 120 s, bias 45 deg"]
    assert list(figure.axes[1].lines[-2].get_xdata()) == [1, 2, 4]
    figure.savefig(tmp_path / "chart.png")


# Each fault of states given to study(): Python's type checks, and the study library's checks of
# the values, as the states file's are, naming the argument.
STATE_REFUSALS = [
    (dict(TWO_STATES, transitions=[[0.92, 0.08], [0.14, 0.84]]), ValueError,
     "transitions: row 2 sums to 0.98, not 1 (within 0.000001)"),
    (dict(TWO_STATES, transitions=[[0.92, 0.08]]), ValueError, "transitions: 1 rows for 2 states"),
    (dict(TWO_STATES, initial=[0.5, 0.6]), ValueError,
     "initial: the initial distribution sums to 1.1, not 1 (within 0.000001)"),
    (dict(TWO_STATES, states={**TWO_STATES["states"], "exploratory": {
        "steps": {"model": "gamma", "shape": 3.2}, "turns": {"model": "vonmises", "kappa": 2.8}}}),
     ValueError, "states: state 2 (exploratory): gamma steps take mean and shape, mean and sd, or "
                 "shape and scale"),
    (dict(TWO_STATES, states={**TWO_STATES["states"], "exploratory": {
        "steps": {"model": "gamma", "shape": 3.2, "scale": 99.4}, "turns": {"model": "vonmises"}}}),
     ValueError, "states: state 2 (exploratory): vonmises turns: 'kappa' is missing"),
    (dict(TWO_STATES, states={**TWO_STATES["states"], "exploratory": {
        "steps": {"model": "gama", "mean": 3}, "turns": {"model": "vonmises", "kappa": 2.8}}}),
     ValueError, "states: state 2 (exploratory): unknown step model 'gama' (fixed, exponential, "
                 "gamma, weibull or lognormal)"),
    (dict(TWO_STATES, states={**TWO_STATES["states"], "exploratory": {
        "steps": {"mean": 3}, "turns": {"model": "vonmises", "kappa": 2.8}}}),
     ValueError, "states: state 2 (exploratory): steps: 'model' is missing"),
    (dict(TWO_STATES, states={**TWO_STATES["states"], "exploratory": {
        "steps": {"model": "fixed", "mean": 3}}}),
     ValueError, "states: state 2 (exploratory): 'turns' is missing"),
    (dict(TWO_STATES, states={**TWO_STATES["states"], "exploratory": {
        "steps": {"model": "fixed", "mean": 3}, "turns": {"model": "vonmises", "kappa": 2.8},
        "colour": "red"}}),
     ValueError, "states: state 2 (exploratory): unknown key 'colour' (the keys are name, steps "
                 "and turns)"),
    (dict(TWO_STATES, speed=1), ValueError,
     "speed: each behavioural state of states has its own steps (its mean in metres per leg)"),
    (dict(TWO_STATES, turn_ranges=[0, 10]), ValueError,
     "turn_ranges: each behavioural state of states has its own turns"),
    (dict(TWO_STATES, algorithm=["ahead", "random"]), ValueError,
     "algorithm: the random rule takes no turns, so behavioural states (states) need the ahead or "
     "the directional rule"),
    (dict(states="no-such-states.toml"), ValueError,
     "states: no-such-states.toml: cannot open it: No such file or directory"),
    (dict(states="no-such-states.toml", transitions=[[1]]), ValueError,
     "transitions: the states file 'no-such-states.toml' gives the states' transitions; give it "
     "there, or give the states as values"),
    (dict(transitions=[[1]]), ValueError,
     "transitions: given without states; give the behavioural states too"),
    (dict(states=TWO_STATES["states"]), TypeError,
     "transitions: the states need their transition matrix, one row for each state"),
    (dict(states=3, transitions=[[1]]), TypeError,
     "states must be a states file's path, a dict of states by name or a list of states, not int"),
    (dict(states=b"fitted.toml"), TypeError,
     "states must be a states file's path or the states, not bytes; decode it to str"),
    (dict(TWO_STATES, states={**TWO_STATES["states"], "exploratory": "gamma"}), TypeError,
     "states: state 2 (exploratory) must be a dict with the keys steps and turns, not str"),
    (dict(TWO_STATES, states={**TWO_STATES["states"], "exploratory": {
        "steps": {"model": "fixed", "mean": "3"}, "turns": {"model": "vonmises", "kappa": 2.8}}}),
     TypeError, "states: state 2 (exploratory): steps' mean must be a number, not str"),
    (dict(TWO_STATES, transitions=numpy.array([0.92, 0.08])), TypeError,
     "transitions must be a 2-d array, one row for each state, not a 1-d array"),
    (dict(TWO_STATES, transitions=[[0.92, "0.08"], [0.14, 0.86]]), TypeError,
     "transitions: row 1 must hold numbers, not str"),
]


@pytest.mark.parametrize("options, error, message", STATE_REFUSALS)
def test_states_are_refused_in_pythons_terms(options, error, message):
    with pytest.raises(error) as refused:
        ostrane.study(**{"seed": 1, "soak_hours": 1, **options})
    assert str(refused.value) == message


def test_the_version_is_the_programs():
    assert ostrane.__version__ == subprocess.run(
        [sys.executable, str(README.parent.parent / "engine_sources.py"), "version"],
        capture_output=True, text=True, check=True).stdout.strip()


def test_the_build_says_what_to_do_under_another_python():
    # A Python without the wheel package, as one of pyenv or conda is beside Debian's packages.
    script = ("import runpy, sys; sys.modules['wheel'] = None; sys.argv = ['setup.py', '--version']; "
              "runpy.run_path('setup.py', run_name='__main__')")
    run = subprocess.run([sys.executable, "-c", script], cwd=README.parent, capture_output=True,
                         text=True)
    assert run.returncode != 0
    assert "has no 'wheel' package" in run.stderr
    assert "/usr/bin/python3 -m venv --system-site-packages ~/ostrane-venv" in run.stderr


def test_the_examples_run():
    failures, tried = doctest.testmod(ostrane)
    assert tried > 0 and failures == 0


def test_the_tutorial_runs():
    failures, tried = doctest.testfile(str(README), module_relative=False,
                                       optionflags=doctest.NORMALIZE_WHITESPACE)
    assert tried > 0 and failures == 0
