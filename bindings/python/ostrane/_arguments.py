"""Arguments checked for type and length in Python's terms, each message naming the argument as the
caller typed it: TypeError for a wrong type, ValueError for a wrong value. Their ranges are the study
library's to check, and it raises ValueError with its own message."""

import collections.abc
import math
import numbers
import os

import numpy


def _kind(value):
    return type(value).__name__


def _is_number(value):
    return isinstance(value, numbers.Real) and not isinstance(value, (bool, numpy.bool_))


def _is_scalar(value):
    return isinstance(value, (str, bytes, bytearray, numbers.Number, numpy.bool_)) or (
        isinstance(value, numpy.ndarray) and value.ndim == 0)


def _items(value, name, what):
    """The items of a list argument: a scalar is one item, and a string is never split."""
    if isinstance(value, (bytes, bytearray)):
        raise TypeError(f"{name} must be {what}, not bytes; decode it to str")
    if isinstance(value, numpy.ndarray):
        if value.ndim > 1:
            raise TypeError(f"{name} must be {what}, not a {value.ndim}-d array")
        if value.ndim == 0:
            return [value[()]]
        items = list(value)
    elif _is_scalar(value):
        return [value]
    elif isinstance(value, (collections.abc.Set, collections.abc.Mapping)) or not isinstance(
            value, collections.abc.Iterable):
        raise TypeError(f"{name} must be {what}, not {_kind(value)}")
    else:
        items = list(value)
    if not items:
        raise ValueError(f"{name} is empty; give at least one value")
    return items


def _item_name(name, items, i):
    return name if len(items) == 1 else f"{name}[{i}]"


def _number(item, name):
    if isinstance(item, numpy.ndarray) and item.ndim == 0:
        item = item[()]
    if not _is_number(item):
        raise TypeError(f"{name} must be a number, not {_kind(item)}")
    if not math.isfinite(item):
        raise ValueError(f"{name} is {item}, not a finite number")
    return item


def _whole(item, name):
    item = _number(item, name)
    if isinstance(item, numbers.Integral):
        return int(item)
    if not float(item).is_integer():
        raise ValueError(f"{name} is {item}, not a whole number")
    return int(item)


def numbers_of(value, name):
    """Numbers: an int, a float, a NumPy scalar or 0-d array, or a sequence or 1-d array of them."""
    if value is None:
        return None
    items = _items(value, name, "a number or a sequence of numbers")
    return [float(_number(item, _item_name(name, items, i))) for i, item in enumerate(items)]


def wholes_of(value, name):
    """Whole numbers: as numbers_of, each without a fraction (600 or 600.0)."""
    if value is None:
        return None
    items = _items(value, name, "a whole number or a sequence of them")
    return [_whole(item, _item_name(name, items, i)) for i, item in enumerate(items)]


def names_of(value, name):
    """Names: a str, or a sequence or 1-d array of them."""
    if value is None:
        return None
    items = _items(value, name, "a str or a sequence of str")
    for i, item in enumerate(items):
        if not isinstance(item, str):
            raise TypeError(f"{_item_name(name, items, i)} must be a str, not {_kind(item)}")
    return [str(item) for item in items]


def one_whole(value, name):
    """One whole number: an int, a whole float, or a NumPy scalar or 0-d array of one."""
    if value is None:
        return None
    if not _is_scalar(value) or isinstance(value, (str, bytes, bytearray)):
        raise TypeError(f"{name} must be one whole number, not {_kind(value)}")
    return _whole(value, name)


def one_number(value, name):
    """One number: an int, a float, or a NumPy scalar or 0-d array of one."""
    if value is None:
        return None
    if not _is_scalar(value) or isinstance(value, (str, bytes, bytearray)):
        raise TypeError(f"{name} must be one number, not {_kind(value)}")
    return [float(_number(value, name))]


def one_name(value, name):
    """One name: a str."""
    if value is None:
        return None
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {_kind(value)}")
    return [str(value)]


def flag(value, name):
    """True or False, and nothing else."""
    if not isinstance(value, (bool, numpy.bool_)):
        raise TypeError(f"{name} must be True or False, not {_kind(value)}")
    return bool(value)


def seed_of(seed, rng):
    """The seed given, one drawn from the NumPy generator `rng`, or None for a fresh one."""
    if seed is not None and rng is not None:
        raise ValueError("give seed or rng, not both")
    if rng is not None:
        if not isinstance(rng, numpy.random.Generator):
            raise TypeError(
                f"rng must be a numpy.random.Generator, such as numpy.random.default_rng(1), "
                f"not {_kind(rng)}")
        return int(rng.integers(0, 2**53))
    return one_whole(seed, "seed")


def movement(algorithm, speed, turn_interval, bias, soak_hours, turn_ranges, steps, turns, kappas,
             rhos, sigmas):
    """The arguments that define the walks of a study's cells, checked, without those not given."""
    given = dict(algorithm=names_of(algorithm, "algorithm"), speed=numbers_of(speed, "speed"),
                 turn_interval=wholes_of(turn_interval, "turn_interval"),
                 bias=wholes_of(bias, "bias"), soak_hours=numbers_of(soak_hours, "soak_hours"),
                 turn_ranges=wholes_of(turn_ranges, "turn_ranges"),
                 steps=names_of(steps, "steps"), turns=one_name(turns, "turns"),
                 kappas=numbers_of(kappas, "kappas"), rhos=numbers_of(rhos, "rhos"),
                 sigmas=numbers_of(sigmas, "sigmas"))
    return {name: value for name, value in given.items() if value is not None}


def trap(trap_radius, attraction_radius, start_distances, density):
    """A trap study's own arguments, checked, without those not given."""
    given = dict(trap_radius=numbers_of(trap_radius, "trap_radius"),
                 attraction_radius=numbers_of(attraction_radius, "attraction_radius"),
                 start_distances=numbers_of(start_distances, "start_distances"),
                 density=one_number(density, "density"))
    return {name: value for name, value in given.items() if value is not None}


def scalars(**values):
    """Each one whole number given, as a list of one, without those not given."""
    return {name: [value] for name, value in values.items() if value is not None}


def _label(number, name):
    """A state as the study library's messages name it: "state 2 (exploratory)"."""
    return f"state {number}" + (f" ({name})" if name else "")


def _model_values(values, label, part):
    """A state's steps or turns: the model's name, if given, and the other keys with numbers."""
    where = f"states: {label}: {part}"
    if not isinstance(values, collections.abc.Mapping):
        raise TypeError(f"{where} must be a dict such as {{'model': 'gamma', 'mean': 25.3, "
                        f"'sd': 22.1}}, not {_kind(values)}")
    model = None
    numbers_given = []
    for key, value in values.items():
        if not isinstance(key, str):
            raise TypeError(f"{where}: a key must be a str, not {_kind(key)}")
        if key == "model":
            if not isinstance(value, str):
                raise TypeError(f"{where}' model must be a str, not {_kind(value)}")
            model = value
            continue
        if isinstance(value, numpy.ndarray) and value.ndim == 0:
            value = value[()]
        if not _is_number(value):
            raise TypeError(f"{where}' {key} must be a number, not {_kind(value)}")
        numbers_given.append((key, float(value)))
    return model, numbers_given


def _state_values(number, name, state):
    label = _label(number, name)
    if not isinstance(state, collections.abc.Mapping):
        raise TypeError(f"states: {label} must be a dict with the keys steps and turns, not "
                        f"{_kind(state)}")
    for key in state:
        if key not in ("name", "steps", "turns"):
            raise ValueError(f"states: {label}: unknown key {key!r} (the keys are name, steps "
                             f"and turns)")
    for part in ("steps", "turns"):
        if part not in state:
            raise ValueError(f"states: {label}: {part!r} is missing")
    return (name,) + _model_values(state["steps"], label, "steps") + _model_values(
        state["turns"], label, "turns")


def _named_states(states):
    """Each state's name and values: from a dict by name, or a sequence of dicts each with its
    optional "name"."""
    if isinstance(states, collections.abc.Mapping):
        named = []
        for number, (name, state) in enumerate(states.items(), 1):
            if not isinstance(name, str):
                raise TypeError(f"states: state {number}'s name must be a str, not {_kind(name)}")
            if isinstance(state, collections.abc.Mapping) and "name" in state:
                raise ValueError(f"states: {_label(number, name)}: named twice, by its key and "
                                 f"its 'name'; give one")
            named.append((name, state))
        return named
    named = []
    for number, state in enumerate(states, 1):
        name = state.get("name", "") if isinstance(state, collections.abc.Mapping) else ""
        if not isinstance(name, str):
            raise TypeError(f"states: state {number}'s name must be a str, not {_kind(name)}")
        named.append((name, state))
    return named


def _rows(transitions):
    """The transition matrix's rows: a 2-d array, a DataFrame or a sequence of sequences."""
    if hasattr(transitions, "to_numpy") and not isinstance(transitions, numpy.ndarray):
        transitions = transitions.to_numpy()
    if isinstance(transitions, numpy.ndarray):
        if transitions.ndim != 2:
            raise TypeError(f"transitions must be a 2-d array, one row for each state, not a "
                            f"{transitions.ndim}-d array")
        transitions = transitions.tolist()
    if isinstance(transitions, (str, bytes, bytearray, collections.abc.Mapping)) or not isinstance(
            transitions, collections.abc.Iterable):
        raise TypeError(f"transitions must be a 2-d array or a sequence of rows, not "
                        f"{_kind(transitions)}")
    rows = []
    for i, row in enumerate(transitions, 1):
        if isinstance(row, (str, bytes, bytearray, collections.abc.Mapping)) or not isinstance(
                row, (collections.abc.Iterable, numpy.ndarray)):
            raise TypeError(f"transitions: row {i} must be a sequence of numbers, not {_kind(row)}")
        values = []
        for item in row:
            if isinstance(item, numpy.ndarray) and item.ndim == 0:
                item = item[()]
            if not _is_number(item):
                raise TypeError(f"transitions: row {i} must hold numbers, not {_kind(item)}")
            values.append(float(item))
        rows.append(values)
    return rows


def states_of(states, transitions, initial):
    """Behavioural states: the argument for the study library's own, {"states": [path]} for a
    states file, and None; or {} and the model as values, (states, transitions, initial)."""
    if states is None:
        for name, value in (("transitions", transitions), ("initial", initial)):
            if value is not None:
                raise ValueError(f"{name}: given without states; give the behavioural states too")
        return {}, None
    if isinstance(states, (bytes, bytearray)):
        raise TypeError("states must be a states file's path or the states, not bytes; decode "
                        "it to str")
    if isinstance(states, (str, os.PathLike)):
        path = os.fspath(states)
        if isinstance(path, bytes):
            raise TypeError("states must be a states file's path as str, not bytes")
        for name, value in (("transitions", transitions), ("initial", initial)):
            if value is not None:
                raise ValueError(f"{name}: the states file {path!r} gives the states' {name}; "
                                 f"give it there, or give the states as values")
        return {"states": [path]}, None
    if not isinstance(states, (collections.abc.Mapping, collections.abc.Sequence)):
        raise TypeError(f"states must be a states file's path, a dict of states by name or a "
                        f"list of states, not {_kind(states)}")
    values = [_state_values(number, name, state)
              for number, (name, state) in enumerate(_named_states(states), 1)]
    if transitions is None:
        raise TypeError("transitions: the states need their transition matrix, one row for each "
                        "state")
    rows = _rows(transitions)
    return {}, (values, rows, numbers_of(initial, "initial") or [])
