"""The study engine's tables as pandas DataFrames, and a study's own: its summary, and its chart drawn
with matplotlib (imported only to draw)."""

import dataclasses

import numpy
import pandas

SET_KEYS = ["algorithm", "speed", "turn_interval", "bias", "steps", "step_shape"]
STUDY_COLUMNS = SET_KEYS + ["soak_hours", "turn_range", "trials", "seed", "dmg", "dmg_se",
                            "dmg_rms", "dmg_rms_theory", "dmg_rms_se", "turns", "turn_parameter"]


def frame(result, kind=pandas.DataFrame):
    """A DataFrame of the engine's columns: whole numbers a row may lack as pandas' Int64."""
    columns, seed = result
    data = {}
    for name, column in columns.items():
        if isinstance(column, tuple):
            values, none = column
            column = pandas.arrays.IntegerArray(values, none)
        data[name] = column
    table = kind(data)
    table.attrs["seed"] = seed
    return table


def _set_numbers(table):
    """Each row's parameter set, numbered from 0 in the order the sets first appear."""
    keys = table[SET_KEYS].astype(str).agg("\r".join, axis=1)
    return pandas.factorize(keys)[0]


def _theory_distance(table):
    """Each cell's distance of its RMS from its theory, in its standard errors. The table holds 15
    significant digits, so a standard error below ten of the last is taken as that: a straight
    track, with no spread, is as far from its theory as its rounding."""
    resolution = 1e-14 * table.dmg_rms_theory.abs()
    return (table.dmg_rms - table.dmg_rms_theory).abs() / numpy.maximum(table.dmg_rms_se,
                                                                        resolution)


def _turn_axis(table):
    """The cells' turn axis: its values, its short name and its label."""
    turns = table.turns.iloc[0]
    if turns == "uniform":
        return table.turn_range, "turn range", "turn range (% of a half turn)"
    name, label = {"vonmises": ("kappa", "von Mises kappa"),
                   "wrapped-cauchy": ("rho", "wrapped Cauchy rho"),
                   "wrapped-normal": ("sigma", "wrapped normal sigma (rad)")}[turns]
    return table.turn_parameter, name, label


@dataclasses.dataclass(frozen=True)
class StudySummary:
    """What a study is, and how far its RMS net displacement lies from its theory."""
    cells: int
    sets: int
    trials: list
    seed: list
    worst_distance: float  # in standard errors
    worst_cell: str

    def __str__(self):
        plural = "" if self.sets == 1 else "s"
        return (f"An ostrane study: {self.cells} cells in {self.sets} parameter set{plural}, "
                f"{', '.join(map(str, self.trials))} trials a cell, "
                f"seed {', '.join(map(str, self.seed))}\n"
                f"Farthest from theory: {self.worst_distance:.3g} standard errors "
                f"({self.worst_cell})")


class _StudyPlot:
    """study.plot() draws the study chart; study.plot.line() and the rest are pandas' own."""

    def __init__(self, table):
        self._table = table

    def __call__(self, **subplots):
        return _study_chart(self._table, **subplots)

    def __getattr__(self, name):
        return getattr(pandas.DataFrame(self._table).plot, name)


class Study(pandas.DataFrame):
    """A study's table: a DataFrame, one row per cell, that prints what it is first and plots as
    the study chart. What is made of it (a selection, a sort) is a plain DataFrame."""

    @property
    def _constructor(self):
        return pandas.DataFrame

    def _is_whole(self):
        return all(column in self.columns for column in STUDY_COLUMNS) and len(self) > 0

    def summary(self):
        """The cells, parameter sets, trials and seed, and the cell farthest from its theory."""
        if not self._is_whole():
            raise ValueError("the table has lost columns of its study; summarise the whole "
                             "table study() gave")
        distance = _theory_distance(self)
        worst = int(distance.to_numpy().argmax())
        sets = _set_numbers(self)
        worst_cell = f"set {sets[worst] + 1}, soak {self.soak_hours.iloc[worst]:g} h"
        # Behavioural states have no turn axis: each state has its own turns.
        if self.turns.iloc[0] != "states":
            axis, name, _ = _turn_axis(self)
            worst_cell += f", {name} {axis.iloc[worst]:g}"
        return StudySummary(
            cells=len(self), sets=int(sets.max()) + 1,
            trials=[int(t) for t in self.trials.unique()],
            seed=[int(s) for s in self.seed.unique()],
            worst_distance=float(distance.iloc[worst]), worst_cell=worst_cell)

    def __repr__(self):
        table = pandas.DataFrame.__repr__(self)
        return f"{self.summary()}\n{table}" if self._is_whole() else table

    @property
    def plot(self):
        """Call it for the study chart (matplotlib), as ``ostrane-batch --plot`` draws it: a row
        per parameter set and in it a plot per soak time, against the turn range or the turning
        model's parameter; in each the RMS net displacement over the distance swum with its 95%
        interval (blue, solid, dots), its theory (black, dashed) and the mean (orange, dotted,
        rings). Keyword arguments go to matplotlib's subplots(); returns the figure.
        ``study.plot.line()`` and the rest are pandas' own plots."""
        return _StudyPlot(self)


def _is_states(table):
    return table.turns.iloc[0] == "states"


def _set_title(cells):
    first = cells.iloc[0]
    walk = "behavioural states" if _is_states(cells) else f"speed {first.speed:g} m/s"
    title = f"{first.algorithm}, {walk}, turn interval {first.turn_interval} s"
    if first.algorithm == "directional":
        title += f", bias {first.bias} deg"
    if first.steps not in ("fixed", "states"):
        shape = "" if numpy.isnan(first.step_shape) else f":{first.step_shape:g}"
        title += f", steps {first.steps}{shape}"
    return title


def _study_chart(table, **subplots):
    try:
        import matplotlib.pyplot as plt
    except ImportError as missing:
        raise ImportError("the study chart needs matplotlib (Debian: python3-matplotlib)") \
            from missing
    if not table._is_whole():
        raise ValueError("the table has lost columns of its study; plot the whole table "
                         "study() gave")
    sets = _set_numbers(table)
    count = int(sets.max()) + 1
    # Behavioural states have no turn axis (each state has its own turns): one plot per set,
    # against the soak time.
    states = _is_states(table)
    soaks = [None] if states else sorted(table.soak_hours.unique())
    subplots.setdefault("figsize", (5 if states else 3.2 * len(soaks), 3 * count + 0.6))
    figure, plots = plt.subplots(count, len(soaks), squeeze=False, sharey="row", **subplots)
    whole = pandas.DataFrame(table)
    for set_number, row in enumerate(plots):
        cells = whole[sets == set_number]
        axis, _, label = (cells.soak_hours, "soak", "soak time (h)") if states else \
            _turn_axis(cells)
        for plot, hours in zip(row, soaks):
            at = (cells.soak_hours == hours if hours is not None else cells.soak_hours > 0
                  ).to_numpy()
            values = axis[at].to_numpy(dtype=float)
            order = numpy.argsort(values)
            cell = cells[at].iloc[order]
            plot.errorbar(values[order], cell.dmg_rms, yerr=1.96 * cell.dmg_rms_se,
                          color="tab:blue", marker="o", markersize=4, capsize=2,
                          label="RMS (95% interval)")
            plot.plot(values[order], cell.dmg_rms_theory, "--", color="black",
                      label="RMS theory")
            plot.plot(values[order], cell.dmg, ":", color="tab:orange", marker="o",
                      markerfacecolor="none", markersize=6, label="mean")
            plot.set(title="" if hours is None else f"{hours:g} h", xlabel=label, ylim=(0, None))
            plot.title.set_fontsize(9)
        row[0].set_ylabel("displacement / distance swum")
        title = row[0].annotate(_set_title(cells), (0, 1), xycoords="axes fraction",
                                xytext=(0, 18), textcoords="offset points", fontsize=9,
                                fontweight="bold")
        title.set_in_layout(False)
    handles, labels = plots[0][0].get_legend_handles_labels()
    figure.legend(handles, labels, loc="upper center", ncol=3, fontsize=8, frameon=False)
    figure.supxlabel(f"seed {int(table.seed.iloc[0])}, {int(table.trials.iloc[0])} trials a cell",
                     fontsize=8)
    figure.tight_layout(rect=(0, 0, 1, 1 - 0.5 / (3 * count + 0.6)), h_pad=2.5)
    return figure
