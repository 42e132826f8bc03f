import math
from typing import Any

import pytest

from _quorlex_core import XYCutConfig

NAMES = ("min_cut_threshold", "histogram_resolution_scale", "same_row_tolerance")
DEFAULTS = (15.0, 0.5, 10.0)


def values(cfg: XYCutConfig) -> tuple[float, ...]:
    return tuple(getattr(cfg, name) for name in NAMES)


class Floaty:
    def __init__(self, value: Any) -> None:
        self.value = value

    def __float__(self) -> Any:
        return self.value


CONSTRUCTIONS = [
    ((), {}, DEFAULTS),
    ((20,), {}, (20.0, 0.5, 10.0)),
    ((1, 2), {}, (1.0, 2.0, 10.0)),
    ((1, 2, 3), {}, (1.0, 2.0, 3.0)),
    ((), {"same_row_tolerance": 4}, (15.0, 0.5, 4.0)),
    ((), {"histogram_resolution_scale": 0.1}, (15.0, 0.10000000149011612, 10.0)),
    ((7,), {"same_row_tolerance": -2.5}, (7.0, 0.5, -2.5)),
    ((Floaty(1.5), True, 1e40), {}, (1.5, 1.0, math.inf)),
    ((0, -0.0, -1), {}, (0.0, -0.0, -1.0)),
]


@pytest.mark.parametrize(("args", "kwargs", "expected"), CONSTRUCTIONS)
def test_construction(args: tuple[Any, ...], kwargs: dict[str, Any], expected: Any) -> None:
    cfg = XYCutConfig(*args, **kwargs)
    assert values(cfg) == expected
    assert all(type(v) is float for v in values(cfg))


def test_nan_is_stored() -> None:
    cfg = XYCutConfig(math.nan)
    assert math.isnan(cfg.min_cut_threshold)


CONSTRUCTION_ERRORS = [
    ((None,), {}, TypeError, "argument 'min_cut_threshold': must be real number, not NoneType"),
    ((1, None), {}, TypeError, "argument 'histogram_resolution_scale': must be real number, not NoneType"),
    ((), {"same_row_tolerance": "x"}, TypeError, "argument 'same_row_tolerance': must be real number, not str"),
    (("a", "b"), {}, TypeError, "argument 'min_cut_threshold': must be real number, not str"),
    ((10**400,), {}, OverflowError, "int too large to convert to float"),
    ((1, 2, 3, 4), {}, TypeError, "XYCutConfig.__new__() takes from 0 to 3 positional arguments but 4 were given"),
    ((), {"foo": 1}, TypeError, "XYCutConfig.__new__() got an unexpected keyword argument 'foo'"),
]


@pytest.mark.parametrize(("args", "kwargs", "exc_type", "message"), CONSTRUCTION_ERRORS)
def test_construction_errors(args: tuple[Any, ...], kwargs: dict[str, Any], exc_type: type[Exception], message: str) -> None:
    with pytest.raises(exc_type) as info:
        XYCutConfig(*args, **kwargs)
    assert type(info.value) is exc_type
    assert str(info.value) == message


WRITES = [
    (-5, -5.0),
    (0.1, 0.10000000149011612),
    (1e40, math.inf),
    (Floaty(2.0), 2.0),
    (3, 3.0),
]


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize(("given", "stored"), WRITES)
def test_write_then_read(name: str, given: Any, stored: Any) -> None:
    cfg = XYCutConfig()
    setattr(cfg, name, given)
    assert getattr(cfg, name) == stored
    # Only that attribute changed.
    others = [v for n, v in zip(NAMES, values(cfg)) if n != name]
    assert others == [v for n, v in zip(NAMES, DEFAULTS) if n != name]


WRITE_ERRORS = [
    ("x", TypeError, "argument '{}': must be real number, not str"),
    (None, TypeError, "argument '{}': must be real number, not NoneType"),
    (Floaty("y"), TypeError, "argument '{}': Floaty.__float__ returned non-float (type str)"),
    (10**400, OverflowError, "int too large to convert to float"),
]


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize(("given", "exc_type", "template"), WRITE_ERRORS)
def test_failed_write_leaves_value_unchanged(name: str, given: Any, exc_type: type[Exception], template: str) -> None:
    cfg = XYCutConfig(1, 2, 3)
    with pytest.raises(exc_type) as info:
        setattr(cfg, name, given)
    assert type(info.value) is exc_type
    assert str(info.value) == template.format(name)
    assert values(cfg) == (1.0, 2.0, 3.0)


@pytest.mark.parametrize("name", NAMES)
def test_delete_is_refused(name: str) -> None:
    cfg = XYCutConfig(1, 2, 3)
    with pytest.raises(AttributeError) as info:
        delattr(cfg, name)
    assert str(info.value) == "property has no deleter"
    assert values(cfg) == (1.0, 2.0, 3.0)


def test_instances_are_independent() -> None:
    a, b = XYCutConfig(), XYCutConfig()
    a.min_cut_threshold = 1
    assert b.min_cut_threshold == 15.0


def test_attribute_order_and_docs() -> None:
    descriptors = [k for k, v in vars(XYCutConfig).items() if type(v).__name__ == "getset_descriptor"]
    assert descriptors == list(NAMES)
    assert all(vars(XYCutConfig)[name].__doc__ is None for name in NAMES)


def test_text_signature() -> None:
    assert XYCutConfig.__text_signature__ == (
        "(min_cut_threshold=15.0, histogram_resolution_scale=0.5, same_row_tolerance=10.0)"
    )
    assert not XYCutConfig.__doc__
