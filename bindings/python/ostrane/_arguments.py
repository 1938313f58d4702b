"""Arguments checked for type and length in Python's terms, each message naming the argument as the
caller typed it: TypeError for a wrong type, ValueError for a wrong value. Their ranges are the study
library's to check, and it raises ValueError with its own message."""

import collections.abc
import math
import numbers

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
