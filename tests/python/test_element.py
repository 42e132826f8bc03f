import math
from typing import Any

import pytest

from _quorlex_core import Element, SemanticLabel

L = SemanticLabel.Regular
FLT_MAX = 3.4028234663852886e38
FIELDS = ("id", "x1", "y1", "x2", "y2", "label")


def fields(e: Element) -> tuple[Any, ...]:
    return tuple(getattr(e, name) for name in FIELDS)


class Index:
    def __init__(self, value: Any) -> None:
        self.value = value

    def __index__(self) -> Any:
        return self.value


class Floaty:
    def __init__(self, value: Any) -> None:
        self.value = value

    def __float__(self) -> Any:
        return self.value


class IntSub(int):
    pass


def test_positional_and_keyword_give_the_same_element() -> None:
    by_position = Element(1, 0, 0, 10, 10, SemanticLabel.Regular)
    by_keyword = Element(id=1, x1=0, y1=0, x2=10, y2=10, label=SemanticLabel.Regular)
    mixed = Element(1, 0, y2=10, label=SemanticLabel.Regular, x2=10, y1=0)
    assert fields(by_position) == fields(by_keyword) == fields(mixed) == (1, 0.0, 0.0, 10.0, 10.0, L)
    assert all(type(v) is float for v in fields(by_position)[1:5])
    assert type(by_position.id) is int


ID_CASES = [
    (0, 0),
    (2**64 - 1, 18446744073709551615),
    (True, 1),
    (IntSub(42), 42),
    (Index(7), 7),
]


@pytest.mark.parametrize(("given", "stored"), ID_CASES, ids=["zero", "max", "bool", "int-subclass", "index"])
def test_id_conversion(given: Any, stored: Any) -> None:
    e = Element(given, 0, 0, 0, 0, L)
    assert e.id == stored
    assert type(e.id) is int


ID_ERRORS = [
    (-1, OverflowError, "can't convert negative int to unsigned"),
    (2**64, OverflowError, None),
    (Index(-5), OverflowError, "can't convert negative int to unsigned"),
    (1.0, TypeError, "argument 'id': 'float' object cannot be interpreted as an integer"),
    ("1", TypeError, "argument 'id': 'str' object cannot be interpreted as an integer"),
    (None, TypeError, "argument 'id': 'NoneType' object cannot be interpreted as an integer"),
]


@pytest.mark.parametrize(("given", "exc_type", "message"), ID_ERRORS)
def test_id_errors(given: Any, exc_type: type[Exception], message: str) -> None:
    with pytest.raises(exc_type) as info:
        Element(given, 0, 0, 0, 0, L)
    assert type(info.value) is exc_type
    if message is not None:
        assert str(info.value) == message
    else:
        assert not str(info.value).startswith("argument")


COORDINATE_CASES = [
    (0.1, 0.10000000149011612),  # widened from the nearest 32-bit float
    (1e40, math.inf),
    (-1e40, -math.inf),
    (FLT_MAX + 2.0**102, FLT_MAX),  # past the largest float but nearer to it than to infinity
    (FLT_MAX + 2.0**103, math.inf),  # halfway: ties to even, which is infinity
    (16777217, 16777216.0),  # an int goes through the same rounding
    (-1, -1.0),  # -1.0 without a pending error is a value
    (Floaty(-1.0), -1.0),
    (Floaty(2.5), 2.5),
    (Index(3), 3.0),
    (True, 1.0),
    (1e-50, 0.0),
]


@pytest.mark.parametrize("position", [1, 2, 3, 4], ids=FIELDS[1:5])
@pytest.mark.parametrize(("given", "stored"), COORDINATE_CASES)
def test_coordinate_conversion(position: int, given: Any, stored: Any) -> None:
    args: list[Any] = [1, 5, 6, 7, 8, L]
    args[position] = given
    e = Element(*args)
    values = fields(e)
    assert values[position] == stored
    # The other coordinates are untouched.
    assert [v for i, v in enumerate(values[1:5], 1) if i != position] == [
        v for i, v in enumerate([5.0, 6.0, 7.0, 8.0], 1) if i != position
    ]


def test_nan_is_kept() -> None:
    e = Element(1, math.nan, 0, 0, -math.nan, L)
    assert math.isnan(e.x1)
    assert math.isnan(e.y2)


COORDINATE_ERRORS = [
    ("a", "must be real number, not str"),
    (None, "must be real number, not NoneType"),
    ([1.0], "must be real number, not list"),
    (Floaty("x"), "Floaty.__float__ returned non-float (type str)"),
]


@pytest.mark.parametrize("position", [1, 2, 3, 4], ids=FIELDS[1:5])
@pytest.mark.parametrize(("given", "tail"), COORDINATE_ERRORS)
def test_coordinate_errors(position: int, given: Any, tail: str) -> None:
    args: list[Any] = [1, 0, 0, 0, 0, L]
    args[position] = given
    with pytest.raises(TypeError) as info:
        Element(*args)
    assert str(info.value) == f"argument '{FIELDS[position]}': {tail}"


def test_huge_int_coordinate_overflows_unchanged() -> None:
    with pytest.raises(OverflowError, match="^int too large to convert to float$"):
        Element(1, 10**400, 0, 0, 0, L)


LABEL_ERRORS = [
    (3, "argument 'label': 'int' object is not an instance of 'SemanticLabel'"),
    (None, "argument 'label': 'None' is not an instance of 'SemanticLabel'"),
    ("Regular", "argument 'label': 'str' object is not an instance of 'SemanticLabel'"),
    (SemanticLabel, "argument 'label': 'type' object is not an instance of 'SemanticLabel'"),
    (Element(1, 0, 0, 0, 0, L), "argument 'label': 'Element' object is not an instance of 'SemanticLabel'"),
]


@pytest.mark.parametrize(("given", "message"), LABEL_ERRORS)
def test_label_errors(given: Any, message: str) -> None:
    with pytest.raises(TypeError) as info:
        Element(1, 0, 0, 0, 0, given)
    assert str(info.value) == message
    assert info.value.__cause__ is None


def test_first_failing_argument_wins() -> None:
    # Arguments are converted in order id, x1, y1, x2, y2, label.
    cases: list[tuple[tuple[Any, ...], str]] = [
        (("x", "x", "x", "x", "x", 0), "argument 'id': "),
        ((1, "x", "x", "x", "x", 0), "argument 'x1': "),
        ((1, 0, "x", "x", "x", 0), "argument 'y1': "),
        ((1, 0, 0, "x", "x", 0), "argument 'x2': "),
        ((1, 0, 0, 0, "x", 0), "argument 'y2': "),
        ((1, 0, 0, 0, 0, 0), "argument 'label': "),
    ]
    for args, prefix in cases:
        with pytest.raises(TypeError) as info:
            Element(*args)
        assert str(info.value).startswith(prefix)
    with pytest.raises(OverflowError):
        Element(-1, "x", 0, 0, 0, None)  # type: ignore[arg-type]


def test_conversion_side_effects_stop_at_first_failure() -> None:
    calls: list[str] = []

    class Tracing:
        def __init__(self, name: str, value: float) -> None:
            self.name, self.value = name, value

        def __float__(self) -> float:
            calls.append(self.name)
            return self.value

    with pytest.raises(TypeError, match="^argument 'y1': "):
        Element(1, Tracing("x1", 1.0), "bad", Tracing("x2", 2.0), Tracing("y2", 3.0), L)  # type: ignore[arg-type]
    assert calls == ["x1"]


@pytest.mark.parametrize("name", FIELDS)
def test_attributes_are_read_only(name: str) -> None:
    e = Element(1, 2, 3, 4, 5, L)
    with pytest.raises(AttributeError, match="is not writable"):
        setattr(e, name, getattr(e, name))
    with pytest.raises(AttributeError, match="is not writable"):
        delattr(e, name)
    assert fields(e) == (1, 2.0, 3.0, 4.0, 5.0, L)


def test_attribute_order_and_docs() -> None:
    descriptors = [k for k, v in vars(Element).items() if type(v).__name__ == "getset_descriptor"]
    assert descriptors == list(FIELDS)
    assert all(vars(Element)[name].__doc__ is None for name in FIELDS)


def test_text_signature() -> None:
    assert Element.__text_signature__ == "(id, x1, y1, x2, y2, label)"
    assert not Element.__doc__
