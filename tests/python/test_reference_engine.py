"""The entry functions as a caller sees them: binding, conversion, results."""

import gc
import logging
import sys
import threading
from collections.abc import Callable, Iterator, Sequence
from typing import Any

import pytest

import _quorlex_core as q

L = q.SemanticLabel
ENTRY_FUNCTIONS = [q.compute_order, q.compute_order_paper, q.compute_order_pelorin]
BOUNDS = (0, 0, 612, 792)


def E(id_: int, x1: float, y1: float, x2: float, y2: float, label: q.SemanticLabel = L.Regular) -> q.Element:
    return q.Element(id_, x1, y1, x2, y2, label)


ELS = [E(1, 0, 0, 100, 100), E(2, 0, 200, 100, 300)]


class RaisingSequence(Sequence[Any]):
    """A sequence whose iteration fails after yielding `good` items."""

    def __init__(self, items: list[Any], good: int, exc: BaseException) -> None:
        self.items, self.good, self.exc = items, good, exc

    def __len__(self) -> int:
        return len(self.items)

    def __getitem__(self, i: Any) -> Any:
        return self.items[i]

    def __iter__(self) -> Iterator[Any]:
        yield from self.items[: self.good]
        raise self.exc


class HugeLength(Sequence[Any]):
    """Reports an absurd length but yields a few items."""

    def __init__(self, items: list[Any], length: int) -> None:
        self.items, self.length = items, length

    def __len__(self) -> int:
        return self.length

    def __getitem__(self, i: Any) -> Any:
        return self.items[i]

    def __iter__(self) -> Iterator[Any]:
        return iter(self.items)


def gen() -> Iterator[q.Element]:
    yield from ELS


# (arguments, keyword arguments, exception type, message with {} for the function name)
FAILURES = [
    ((ELS,), {}, TypeError, "{}() missing 1 required positional argument: 'page_bounds'"),
    ((), {}, TypeError, "{}() missing 2 required positional arguments: 'elements' and 'page_bounds'"),
    ((ELS, BOUNDS, None, 1), {}, TypeError, "{}() takes from 2 to 3 positional arguments but 4 were given"),
    ((ELS, BOUNDS), {"cfg": None}, TypeError, "{}() got an unexpected keyword argument 'cfg'"),
    ((ELS,), {"elements": ELS}, TypeError, "{}() got multiple values for argument 'elements'"),
    (("abc", (0, 0, 1, 1)), {}, TypeError, "argument 'elements': Can't extract `str` to `Vec`"),
    ((5, [1]), {}, TypeError, "argument 'elements': 'int' object is not an instance of 'Sequence'"),
    ((None, BOUNDS), {}, TypeError, "argument 'elements': 'None' is not an instance of 'Sequence'"),
    ((gen(), BOUNDS), {}, TypeError, "argument 'elements': 'generator' object is not an instance of 'Sequence'"),
    (({1: ELS[0]}, BOUNDS), {}, TypeError, "argument 'elements': 'dict' object is not an instance of 'Sequence'"),
    (([ELS[0], 5], BOUNDS), {}, TypeError, "argument 'elements': 'int' object is not an instance of 'Element'"),
    (([(1, 0, 0, 1, 1)], BOUNDS), {}, TypeError,
     "argument 'elements': 'tuple' object is not an instance of 'Element'"),
    ((ELS, [0, 0, 612, 792]), {}, TypeError, "argument 'page_bounds': 'list' object is not an instance of 'tuple'"),
    ((ELS, (0, 0, 612)), {}, ValueError, "expected tuple of length 4, but got tuple of length 3"),
    ((ELS, (0, 0, 612, 792, 1)), {}, ValueError, "expected tuple of length 4, but got tuple of length 5"),
    ((ELS, (0, 0, "a", 792)), {}, TypeError, "argument 'page_bounds': must be real number, not str"),
    ((ELS, (0, 0, None, 792)), {}, TypeError, "argument 'page_bounds': must be real number, not NoneType"),
    ((ELS, BOUNDS), {"config": {}}, TypeError, "argument 'config': 'dict' object is not an instance of 'XYCutConfig'"),
    ((ELS, BOUNDS, 1.5), {}, TypeError, "argument 'config': 'float' object is not an instance of 'XYCutConfig'"),
    # The first failing argument wins, in parameter order.
    (([5], [0]), {"config": {}}, TypeError, "argument 'elements': 'int' object is not an instance of 'Element'"),
    ((ELS, (1,)), {"config": {}}, ValueError, "expected tuple of length 4, but got tuple of length 1"),
]


@pytest.mark.parametrize("function", ENTRY_FUNCTIONS, ids=lambda f: f.__name__)
@pytest.mark.parametrize("args, kwargs, exc_type, message", FAILURES)
def test_failures_raise_the_exact_exception_and_log_nothing(function: Callable[..., list[int]], args: tuple[Any, ...], kwargs: dict[str, Any], exc_type: type[Exception], message: str, captured: list[logging.LogRecord]) -> None:
    with pytest.raises(exc_type) as info:
        function(*args, **kwargs)
    assert type(info.value) is exc_type
    assert str(info.value) == message.format(function.__name__)
    assert captured == []


@pytest.mark.parametrize("function", ENTRY_FUNCTIONS, ids=lambda f: f.__name__)
def test_iteration_errors_pass_through_or_are_reworded(function: Callable[..., list[int]]) -> None:
    boom = RaisingSequence(ELS, 1, LookupError("iteration failed"))
    with pytest.raises(LookupError, match="^iteration failed$"):
        function(boom, BOUNDS)

    inner = KeyError("inner")
    type_error = TypeError("bad item")
    type_error.__cause__ = inner
    with pytest.raises(TypeError) as info:
        function(RaisingSequence(ELS, 2, type_error), BOUNDS)
    assert str(info.value) == "argument 'elements': bad item"
    assert info.value.__cause__ is inner


@pytest.mark.parametrize("function", ENTRY_FUNCTIONS, ids=lambda f: f.__name__)
def test_absurd_or_failing_length_is_only_a_hint(function: Callable[..., list[int]]) -> None:
    expected = function(ELS, BOUNDS)
    assert function(HugeLength(ELS, 2**62), BOUNDS) == expected
    assert function(HugeLength(ELS, 2**63 + 5), BOUNDS) == expected  # __len__ overflows: hint dropped
    assert function(HugeLength(ELS, 0), BOUNDS) == expected


@pytest.mark.parametrize("function", ENTRY_FUNCTIONS, ids=lambda f: f.__name__)
def test_equivalent_ways_of_passing_arguments_give_the_same_result(function: Callable[..., list[int]]) -> None:
    elements = [E(3, 320, 100, 540, 300), E(1, 72, 100, 300, 300), E(2, 72, 320, 300, 500), E(4, 72, 40, 540, 80)]
    expected = function(elements, BOUNDS)
    assert sorted(expected) == [1, 2, 3, 4]
    assert function(tuple(elements), BOUNDS) == expected
    assert function(elements=elements, page_bounds=BOUNDS) == expected
    assert function(elements, page_bounds=BOUNDS, config=None) == expected
    assert function(elements, BOUNDS, None) == expected
    assert function(elements, BOUNDS, q.XYCutConfig()) == expected
    assert function(elements, tuple(float(v) for v in BOUNDS)) == expected


def test_reference_functions_agree_and_differ_only_in_their_record(captured: list[logging.LogRecord]) -> None:
    elements = [E(1, 0, 0, 100, 100), E(2, 0, 200, 100, 300), E(3, 0, 110, 100, 190, L.Vision)]
    assert q.compute_order(elements, (0, 0, 200, 400)) == [1, 3, 2]
    first = [(r.name, r.lineno, r.getMessage()) for r in captured]
    captured.clear()
    assert q.compute_order_paper(elements, (0, 0, 200, 400)) == [1, 3, 2]
    second = [(r.name, r.lineno, r.getMessage()) for r in captured]
    assert first[0] == ("quorlexy", 219, "compute_order (paper): 3 elements")
    assert second[0] == ("quorlexy", 231, "compute_order_paper: 3 elements")
    assert first[1:] == second[1:]
    assert first[-1] == ("quorlexy.paper", 403, "[INSERT] Masked element 3 (Vision) -> position 1 (before element 2)")


@pytest.mark.parametrize(
    "elements, bounds, expected, last_record",
    [
        ([], BOUNDS, [], None),
        ([E(1, 0, 0, 1, 1)], (0, 0, 0, 0), [], (30, "Invalid page dimensions (0, 0)")),
        ([E(1, 0, 0, 1, 1)], (0, 0, 612, float("nan")), [], (30, "Invalid page dimensions (612, NaN)")),
        ([E(1, 0, 0, 1, 1)], (0, 0, float("inf"), -0.5), [], (30, "Invalid page dimensions (inf, -0.5)")),
        ([E(1, 0, 100, 100, 200), E(2, 0, 0, 100, 50, L.HorizontalTitle)], (0, 0, 200, 300), [2, 1],
         (10, "[INSERT] Masked element 2 (HorizontalTitle) -> position 0 (before element 1)")),
        ([E(i, 0, y, 100, y + 20, L.HorizontalTitle) for i, y in ((1, 0), (2, 50), (3, 100))], (0, 0, 200, 300),
         [3, 2, 1], (10, "[INSERT] Masked element 3 (HorizontalTitle) -> position 0 (before element 2)")),
    ],
)
def test_worked_examples_end_to_end(elements: Any, bounds: Any, expected: Any, last_record: Any, captured: list[logging.LogRecord]) -> None:
    assert q.compute_order(elements, bounds) == expected
    records = [(r.levelno, r.getMessage()) for r in captured]
    assert records[0] == (10, f"compute_order (paper): {len(elements)} elements")
    if last_record is None:
        assert len(records) == 1
    else:
        assert records[-1] == last_record


def test_three_titles_first_one_is_appended_with_a_warning(captured: list[logging.LogRecord]) -> None:
    titles = [E(i, 0, y, 100, y + 20, L.HorizontalTitle) for i, y in ((1, 0), (2, 50), (3, 100))]
    q.compute_order(titles, (0, 0, 200, 300))
    assert (30, "No valid insertion for element 1 (HorizontalTitle), appending") in [
        (r.levelno, r.getMessage()) for r in captured
    ]


@pytest.mark.parametrize("function", ENTRY_FUNCTIONS, ids=lambda f: f.__name__)
def test_ids_span_the_whole_unsigned_range_and_may_repeat(function: Callable[..., list[int]]) -> None:
    elements = [E(2**64 - 1, 0, 0, 10, 10), E(0, 0, 100, 10, 110), E(2**63, 0, 200, 10, 210), E(0, 0, 300, 10, 310)]
    result = function(elements, BOUNDS)
    assert sorted(result) == [0, 0, 2**63, 2**64 - 1]
    assert result[0] == 18446744073709551615


def staircase(n: int) -> list[q.Element]:
    # Each box sits below and to the right of the previous one with equal
    # gaps wide enough to cut, so every cut peels off a single box.
    return [E(i, i * 40.0, i * 40.0, i * 40.0 + 20.0, i * 40.0 + 20.0) for i in range(n)]


def test_deep_staircase_on_a_small_thread_stack() -> None:
    elements = staircase(10_000)
    bounds = (0.0, 0.0, 400_000.0, 400_000.0)
    results: dict[str, list[int]] = {}

    def work() -> None:
        for function in ENTRY_FUNCTIONS:
            results[function.__name__] = function(elements, bounds)

    previous = threading.stack_size(256 * 1024)
    try:
        thread = threading.Thread(target=work)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    assert set(results) == {f.__name__ for f in ENTRY_FUNCTIONS}
    for order in results.values():
        assert order == list(range(10_000))


def test_no_reference_leaks_over_many_calls() -> None:
    elements = [E(1, 0, 0, 100, 100), E(2, 0, 200, 100, 300, L.Vision), E(3, 0, 400, 100, 500)]
    config = q.XYCutConfig()
    bounds = (0.0, 0.0, 200.0, 600.0)
    bad_calls: list[tuple[Any, ...]] = [
        ("abc", bounds), (elements, [0]), (elements, (0, 0)), ([elements[0], 7], bounds),
        (elements, bounds, {}), (RaisingSequence(elements, 1, LookupError("x")), bounds),
    ]
    watched = [elements, config, bounds, *elements, q.Element, q.XYCutConfig, L.Vision, L.Regular]

    def round_trip() -> None:
        for function in ENTRY_FUNCTIONS:
            function(elements, bounds, config)
            function(elements, bounds)
            for args in bad_calls:
                try:
                    function(*args)
                except (TypeError, ValueError, LookupError):
                    pass

    round_trip()
    gc.collect()
    before = [sys.getrefcount(o) for o in watched]
    for _ in range(2000):
        round_trip()
    gc.collect()
    assert [sys.getrefcount(o) for o in watched] == before
